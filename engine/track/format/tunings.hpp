#pragma once
// The body grammar of a tuning block (`## name` under `# Tunings`): ratio lines, "period <ratio>"
// and "equal <steps>".

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/song/tuning.hpp"
#include "engine/track/format/parse_error.hpp"
#include "sectioned/parse_error.hpp"

namespace track::format {

// The largest step count "equal" accepts. Its ratio table is built at once, so a larger count
// could exhaust memory; 4096 steps is far finer than any tuning in musical use.
inline constexpr std::size_t max_equal_steps = 4096;

// A tuning from its block's body lines: ratios normalised so the first is 1 (unless it is 0),
// the single ratio 1 when none was given, period 2 unless set. A failing line is reported as a
// SectionAt error for that line around the line's ParseError.
std::expected<song::Tuning, sectioned::ParseError> parse_tuning(std::span<const std::string> lines);

// One line, applied to a tuning under construction (ratios not yet normalised).
std::expected<void, ParseError> apply_tuning_line(song::Tuning& tuning, std::string_view line,
                                                  std::size_t line_number);

// The step count when the tuning is an equal division of the octave (period 2, at least two
// ratios, each within 0.001 % of 2^(i/n)); none otherwise.
std::optional<std::size_t> equal_steps(const song::Tuning& tuning);

}  // namespace track::format
