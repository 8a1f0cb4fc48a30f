#pragma once
// The strict-mode check of a document preamble: only blank lines and '@' lines may stand there.

#include <expected>
#include <span>
#include <string>

#include "sectioned/parse_error.hpp"

namespace sectioned {

// StrayLine with the first line that, trimmed, is neither empty nor starts with '@'.
std::expected<void, ParseError> reject_stray_meta(std::span<const std::string> lines);

}  // namespace sectioned
