/*
 * Turns heading lines into edits of the open-heading path. The parser hands its path to a function
 * that only computes the change and applies the result afterwards, so a refused heading costs
 * nothing.
 */
#include "sectioned/header.hpp"

#include "common/text.hpp"

namespace sectioned {

std::size_t PathChanges::apply(std::vector<std::string>& path) const {
    path.resize(path.size() - std::min(drop, path.size()));
    path.push_back(name);
    return path.size() - 1;
}

std::optional<std::expected<PathChanges, HeadingTooDeep>> parse_header(
    std::span<const std::string> path, std::string_view text) {
    if (!text.starts_with('#')) return std::nullopt;
    const std::size_t level = std::min(text.find_first_not_of('#'), text.size());
    if (path.size() < level - 1) return std::unexpected(HeadingTooDeep{});
    // With two names open, "## C" has level 2 and drops 2 - 1 = 1 name, so C replaces the second.
    // A line of nothing but '#' gives an empty name.
    return PathChanges{std::string(common::trim(text.substr(level))), path.size() - (level - 1)};
}

std::expected<Parser::Line, ParseError> Parser::line(std::string_view text) {
    auto header = parse_header(path_, text);
    if (!header) return Body{text};
    if (!*header) return std::unexpected(ParseError::subheader_without_header());
    const std::size_t depth = (*header)->apply(path_);
    return Heading{depth, path_.back()};
}

}  // namespace sectioned
