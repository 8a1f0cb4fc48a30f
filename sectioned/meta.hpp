#pragma once
// The '# Meta' block: what a document says about itself. Parsed, checked, carried and written
// back; nothing in playback reads it.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sectioned/instance.hpp"
#include "sectioned/parse_error.hpp"

namespace sectioned {

struct Meta {
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> description;  // lines joined with LF
    std::vector<std::string> tags;

    // From the section's preamble lines ('@title', '@author') and its '## Description' and
    // '## Tags' blocks. Errors are MetaError values inside ParseError::Section.
    static std::expected<Meta, ParseError> from_block(std::span<const std::string> preamble,
                                                      std::span<const Instance> instances);

    // Nothing when every field is empty.
    void serialize(std::string& out) const;

    bool operator==(const Meta&) const = default;
};

}  // namespace sectioned
