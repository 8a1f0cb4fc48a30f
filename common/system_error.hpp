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

    // The errno value.
    int code() const { return code_; }
    // The system's text for it.
    std::string message() const override { return system_error_text(code_); }

private:
    int code_;
};

}  // namespace common
