/*
 * Scans a preamble in order and stops at the first offending line, which is reported trimmed; an
 * empty preamble passes.
 */
#include "sectioned/stray_meta.hpp"

#include "common/text.hpp"

namespace sectioned {

std::expected<void, ParseError> reject_stray_meta(std::span<const std::string> lines) {
    for (const std::string& line : lines) {
        const std::string_view trimmed = common::trim(line);
        if (!trimmed.empty() && !trimmed.starts_with('@'))
            return std::unexpected(ParseError::stray_line(std::string(trimmed)));
    }
    return {};
}

}  // namespace sectioned
