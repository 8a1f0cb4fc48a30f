#pragma once
// Splits a text into its document preamble and top-level sections with their nested blocks.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "sectioned/instance.hpp"
#include "sectioned/parse_error.hpp"

namespace sectioned {

// One '#' section: its title, the lines before its first '##' block, and those blocks.
struct TopSection {
    std::string title;
    std::vector<std::string> preamble;
    std::vector<Instance> instances;

    bool operator==(const TopSection&) const = default;
};

struct SplitDocument {
    std::vector<std::string> preamble;  // lines before the first '#' heading, verbatim
    std::vector<TopSection> sections;   // in source order; equal titles are not merged

    bool operator==(const SplitDocument&) const = default;
};

// Fails only with SubheaderWithoutHeader (a heading more than one level below the open path, or
// a nested heading before the first '#').
std::expected<SplitDocument, ParseError> split_document(std::string_view text);

}  // namespace sectioned
