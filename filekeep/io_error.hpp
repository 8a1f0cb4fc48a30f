#pragma once
// A failed file operation: the system's error code and its text, or a fixed text for failures
// that have no code of their own.

#include <string>
#include <system_error>

#include "common/error.hpp"
#include "common/system_error.hpp"

namespace filekeep {

class IoError final : public common::ErrorBase {
public:
    // The error of a system call that set `errno` to `code`.
    static IoError from_errno(int code);
    // A system call's error with its text as it stands (a refused special file has a text of its
    // own).
    static IoError from_system(const common::SystemError& error);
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
