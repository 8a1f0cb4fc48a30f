#pragma once
// A failed file operation: the system's error code and its text, or a fixed text for failures
// that have no code of their own.

#include <string>
#include <system_error>

#include "common/error.hpp"

namespace filekeep {

class IoError final : public common::ErrorBase {
public:
    // The error of a system call that set `errno` to `code`.
    static IoError from_errno(int code);
    // A failure without a system error code; `code()` is std::errc::io_error.
    static IoError with_text(std::string text);

    std::string message() const override { return text_; }
    std::error_code code() const { return code_; }

private:
    IoError(std::error_code code, std::string text) : code_(code), text_(std::move(text)) {}
    std::error_code code_;
    std::string text_;
};

}  // namespace filekeep
