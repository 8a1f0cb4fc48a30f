/*
 * Builds IoError values from the three kinds of failure, with codes in the generic category so
 * that they compare equal to the matching std::errc values.
 */
#include "filekeep/io_error.hpp"

#include "common/system_error.hpp"

namespace filekeep {

IoError IoError::from_errno(int code) {
    return IoError(std::error_code(code, std::generic_category()), common::system_error_text(code));
}

IoError IoError::from_system(const common::SystemError& error) {
    return IoError(std::error_code(error.code(), std::generic_category()), error.message());
}

IoError IoError::with_text(std::string text) {
    return IoError(std::make_error_code(std::errc::io_error), std::move(text));
}

}  // namespace filekeep
