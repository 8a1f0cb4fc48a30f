#pragma once
// Splitting one body line into its "@" directives.

#include <string_view>
#include <vector>

namespace track::format {

// The texts of the directives of a line: each starts after an "@" that is directly followed by
// an ASCII letter and runs to the next such "@" or the end of the line, trimmed; empty texts and
// the text before the first directive are dropped.
std::vector<std::string_view> split_directives(std::string_view line);

// Splits a directive text at its first white space into the name and the trimmed rest.
struct DirectiveParts {
    std::string_view name;
    std::string_view rest;
};
DirectiveParts split_head(std::string_view text);

}  // namespace track::format
