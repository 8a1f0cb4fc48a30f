#pragma once
// The body grammar of a wave block (`## name` under `# Waves`): one vertex "<x> <y> [curve]" per
// line.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/song/curve.hpp"
#include "engine/track/format/parse_error.hpp"
#include "engine/track/multisong/model/wave.hpp"
#include "sectioned/parse_error.hpp"

namespace track::format {

// A wave from its block's body lines; a failing line is reported as a SectionAt error for that
// line around the line's ParseError.
std::expected<multisong::Wave, sectioned::ParseError> parse_wave(
    std::span<const std::string> lines);

// One vertex: x within 0..1 and not before the previous vertex, any y, curve "ease" by default.
std::expected<song::WavePoint, ParseError> parse_wave_point(
    const std::optional<song::WavePoint>& previous, std::string_view line, std::size_t line_number);

}  // namespace track::format
