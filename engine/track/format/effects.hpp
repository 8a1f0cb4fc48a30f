#pragma once
// The layer effect grammar: the text after "@effect " in a layer body.

#include <cstddef>
#include <expected>
#include <string_view>

#include "engine/song/effect.hpp"
#include "engine/track/format/parse_error.hpp"
#include "engine/track/format/tokens.hpp"

namespace track::format {

// One effect of a layer's chain from the text after "@effect ", with the limits the grammar
// applies (bit depth 1..16, compressor threshold 0..1, reverb amounts 0..1, ...). Tokens after
// the last argument are not read.
std::expected<song::note::Effect, ParseError> parse_effect(std::string_view text, std::size_t line);

// The next token as a number; no token gives "effect '{effect}' missing {what}", a bad one
// "invalid number for {what}: '{token}'".
std::expected<float, ParseError> take_float(Tokens& tokens, std::string_view effect,
                                            std::string_view what, std::size_t line);

}  // namespace track::format
