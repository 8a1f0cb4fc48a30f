#pragma once
// Curve words in track text: "linear", "ease-in", "ease-out" and "ease".

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

#include "engine/song/curve.hpp"
#include "engine/track/format/parse_error.hpp"
#include "engine/track/format/tokens.hpp"

namespace track::format {

// The flags of a curve word, or "unknown curve '{word}' (expected linear, ease-in, ease-out or
// ease)".
std::expected<song::CurveShape, ParseError> parse_curve(std::string_view word, std::size_t line);

// The flags when the next token is a curve word, which is then consumed; otherwise nothing, and
// the token stays for the caller.
std::optional<song::CurveShape> curve_token(Tokens& tokens);

}  // namespace track::format
