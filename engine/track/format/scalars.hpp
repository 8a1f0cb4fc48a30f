#pragma once
// The scalar parsers every section body grammar shares: numbers, booleans, whole numbers and
// ratios, each with its fixed message naming what the value was for.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "engine/track/format/parse_error.hpp"
#include "engine/track/format/tokens.hpp"

namespace track::format {

// A decimal floating-point literal read into a 32-bit float: optional sign, digits with an
// optional fraction and exponent, or the words inf, infinity and nan in any case. Nothing else:
// no surrounding space, no hexadecimal, no digit separators.
std::optional<float> read_number(std::string_view token);

// An unsigned decimal integer with an optional leading "+" that fits its width.
std::optional<std::uint32_t> read_whole_u32(std::string_view token);
std::optional<std::size_t> read_whole_usize(std::string_view token);

// "invalid number for {what}: '{token}'"
std::expected<float, ParseError> parse_float(std::string_view token, std::size_t line,
                                             std::string_view what);
// "{what} needs a value" when no token is left.
std::expected<float, ParseError> parse_next_float(Tokens& tokens, std::size_t line,
                                                  std::string_view what);
// "invalid bool for {what}: '{token}'"
std::expected<bool, ParseError> parse_bool(std::string_view token, std::size_t line,
                                           std::string_view what);
// "invalid positive integer for {what}: '{token}'"
std::expected<std::uint32_t, ParseError> parse_positive(std::string_view token, std::size_t line,
                                                        std::string_view what);
// "a/b" or a plain number; "ratio has zero denominator".
std::expected<float, ParseError> parse_ratio(std::string_view token, std::size_t line);

}  // namespace track::format
