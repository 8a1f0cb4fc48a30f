#include "filekeep/io_error.hpp"

namespace filekeep {

IoError IoError::from_errno(int code) {
    const std::error_code ec(code, std::generic_category());
    return IoError(ec, ec.message());
}

IoError IoError::with_text(std::string text) {
    return IoError(std::make_error_code(std::errc::io_error), std::move(text));
}

}  // namespace filekeep
