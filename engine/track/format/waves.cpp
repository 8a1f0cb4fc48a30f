/*
 * Reads wave vertices in line order, checking each against the one before it, so the finished
 * points run in non-decreasing x without a sort. The first bad line ends the parse.
 */
#include "engine/track/format/waves.hpp"

#include "common/text.hpp"
#include "engine/track/format/curves.hpp"
#include "engine/track/format/scalars.hpp"

namespace track::format {

std::expected<multisong::Wave, sectioned::ParseError> parse_wave(
    std::span<const std::string> lines) {
    multisong::Wave wave;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text = common::trim(lines[i]);
        if (text.empty()) continue;
        // Empty for the first vertex, which therefore has no order to keep; blank lines in between
        // do not reset it.
        std::optional<song::WavePoint> previous;
        if (!wave.points.empty()) previous = wave.points.back();
        auto point = parse_wave_point(previous, text, i + 1);
        if (!point) return std::unexpected(sectioned::ParseError::section_at(i + 1, point.error()));
        wave.points.push_back(*point);
    }
    return wave;
}

std::expected<song::WavePoint, ParseError> parse_wave_point(
    const std::optional<song::WavePoint>& previous, std::string_view line,
    std::size_t line_number) {
    const auto words = common::split_white_space(line);
    if (words.size() != 2 && words.size() != 3)
        return std::unexpected(
            err(line_number, "wave vertex needs '<x> <y>' plus an optional curve"));
    const auto x = parse_float(words[0], line_number, "wave x");
    if (!x) return std::unexpected(x.error());
    const auto y = parse_float(words[1], line_number, "wave y");
    if (!y) return std::unexpected(y.error());
    // Written as a negation so that NaN fails too. It has to come before the order check, where a
    // NaN would compare false and pass.
    if (!(*x >= 0.0f && *x <= 1.0f))
        return std::unexpected(err(line_number, "wave x must be within 0..=1"));
    // Equal x is allowed and makes a vertical jump: "0.5 1" followed by "0.5 -1" is accepted,
    // while "0.4 0" after them is refused.
    if (previous && *x < previous->x)
        return std::unexpected(err(line_number, "wave vertices must run in non-decreasing x"));
    // Both flags set is the "ease" default; a third word overwrites the two together.
    song::WavePoint point{*x, *y, true, true};
    if (words.size() == 3) {
        const auto shape = parse_curve(words[2], line_number);
        if (!shape) return std::unexpected(shape.error());
        point.ease_in = shape->ease_in;
        point.ease_out = shape->ease_out;
    }
    return point;
}

}  // namespace track::format
