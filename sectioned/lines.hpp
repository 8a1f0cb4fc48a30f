#pragma once
// A text as the container sees it: lines split at LF (one CR before the LF dropped), and the
// test for blank lines.

#include <string_view>
#include <vector>

namespace sectioned {

// The lines of `text`. A last line without LF still counts; a final LF opens no empty line; an
// empty text has no lines. A CR anywhere but directly before an LF stays in its line.
std::vector<std::string_view> split_lines(std::string_view text);

// Empty, or only Unicode white space.
bool is_blank(std::string_view line);

}  // namespace sectioned
