#pragma once
// Why a document could not be saved: it has no path to save to, or writing failed (the file on
// disk is then as it was).

#include <optional>
#include <string>

#include "common/error.hpp"
#include "filekeep/io_error.hpp"

namespace filekeep {

class SaveError final : public common::ErrorBase {
public:
    static SaveError no_path() { return SaveError(std::nullopt); }
    static SaveError write(IoError cause) { return SaveError(std::move(cause)); }

    std::string message() const override {
        return cause_ ? "could not write file" : "document has no path";
    }
    const common::ErrorBase* cause() const override { return cause_ ? &*cause_ : nullptr; }
    bool has_no_path() const { return !cause_; }
    const IoError* write_error() const { return cause_ ? &*cause_ : nullptr; }

private:
    explicit SaveError(std::optional<IoError> cause) : cause_(std::move(cause)) {}
    std::optional<IoError> cause_;
};

}  // namespace filekeep
