#pragma once
// Why a document could not be opened: the file could not be read, or its bytes are not a valid
// document of the format (the format's error, shown as it is).

#include <string>
#include <variant>

#include "common/error.hpp"
#include "filekeep/io_error.hpp"

namespace filekeep {

template <class E>
class OpenError final : public common::ErrorBase {
public:
    static OpenError read(IoError cause) { return OpenError(std::move(cause)); }
    static OpenError format(E cause) { return OpenError(std::move(cause)); }

    std::string message() const override {
        if (read_error()) return "could not read file";
        return std::get<E>(value_).message();
    }
    // The read failure; for a format error, what that error wraps.
    const common::ErrorBase* cause() const override {
        if (const IoError* io = read_error()) return io;
        return std::get<E>(value_).cause();
    }

    const IoError* read_error() const { return std::get_if<IoError>(&value_); }
    const E* format_error() const { return std::get_if<E>(&value_); }

private:
    explicit OpenError(IoError cause) : value_(std::in_place_type<IoError>, std::move(cause)) {}
    explicit OpenError(E cause) : value_(std::in_place_type<E>, std::move(cause)) {}
    std::variant<IoError, E> value_;
};

}  // namespace filekeep
