#pragma once
// Failures of system calls: the operating system's text for an errno value, and an error value
// that keeps the value with its text.

#include <string>

#include "common/error.hpp"

namespace common {

// The system's text for an errno value, e.g. "No such file or directory" for ENOENT.
std::string system_error_text(int code);

class SystemError final : public ErrorBase {
public:
    explicit SystemError(int code) : code_(code) {}
    // A failure the system has no errno of its own for: `code` is the nearest one, `text` what
    // the user reads instead of that code's text.
    SystemError(int code, std::string text) : code_(code), text_(std::move(text)) {}

    // The errno value.
    int code() const { return code_; }
    // The system's text for it, or the text given with it.
    std::string message() const override {
        return text_.empty() ? system_error_text(code_) : text_;
    }

private:
    int code_;
    std::string text_;
};

}  // namespace common
