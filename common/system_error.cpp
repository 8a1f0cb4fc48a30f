/*
 * Turns an errno value into text through the standard library's generic category.
 */
#include "common/system_error.hpp"

#include <system_error>

namespace common {

std::string system_error_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

}  // namespace common
