/*
 * Both functions look a word up with curve_from_word: parse_curve turns a miss into an error,
 * while curve_token leaves the word for its caller.
 */
#include "engine/track/format/curves.hpp"

#include <fmt/format.h>

namespace track::format {

std::expected<song::CurveShape, ParseError> parse_curve(std::string_view word, std::size_t line) {
    if (auto shape = song::curve_from_word(word)) return *shape;
    return std::unexpected(
        err(line,
            fmt::format("unknown curve '{}' (expected linear, ease-in, ease-out or ease)", word)));
}

std::optional<song::CurveShape> curve_token(Tokens& tokens) {
    const auto token = tokens.peek();
    if (!token) return std::nullopt;
    const auto shape = song::curve_from_word(*token);
    // Advance only on a match, since the token may be another option.
    if (shape) tokens.next();
    return shape;
}

}  // namespace track::format
