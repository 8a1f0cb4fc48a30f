#pragma once
// Heading lines ('#', '##', ...) and the path of open headings they maintain.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sectioned/parse_error.hpp"

namespace sectioned {

// How one heading changes the heading path: drop `drop` names from its end, then append `name`.
struct PathChanges {
    std::string name;
    std::size_t drop = 0;

    // Applies the change and returns the new entry's index (the heading's depth, 0 for '#').
    std::size_t apply(std::vector<std::string>& path) const;

    bool operator==(const PathChanges&) const = default;
};

// A heading more than one level below the open path.
struct HeadingTooDeep {
    bool operator==(const HeadingTooDeep&) const = default;
};

// Nothing when `text` is not a heading line (its first character is not '#'); otherwise the
// change it makes to `path`, or HeadingTooDeep.
std::optional<std::expected<PathChanges, HeadingTooDeep>> parse_header(
    std::span<const std::string> path, std::string_view text);

// Reads lines one after the other, keeping the path of open headings.
class Parser {
public:
    struct Body {
        std::string_view text;
    };
    struct Heading {
        std::size_t depth;  // level - 1
        std::string name;
    };
    using Line = std::variant<Body, Heading>;

    // A body line, or a heading (the path then holds depth + 1 names). A heading too deep fails
    // with SubheaderWithoutHeader and leaves the path as it was.
    std::expected<Line, ParseError> line(std::string_view text);

    const std::vector<std::string>& path() const { return path_; }

private:
    std::vector<std::string> path_;
};

}  // namespace sectioned
