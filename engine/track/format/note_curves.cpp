/*
 * Reads comma-separated points and puts them on a note as its volume or pitch curve. A body parser
 * first asks is_note_curve_line about an indented line, then passes it with the note above to
 * apply_note_curve, which splits off the keyword and has parse_wave_points read the rest. The
 * note's repeat count must be set by then, because it limits how many points the curve may have.
 */
#include "engine/track/format/note_curves.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

#include "common/text.hpp"
#include "engine/track/format/curves.hpp"
#include "engine/track/format/directives.hpp"
#include "engine/track/format/scalars.hpp"

namespace track::format::clips {

namespace {

std::expected<song::WavePoint, ParseError> parse_point(std::string_view piece, std::size_t line) {
    const auto tokens = common::split_white_space(piece);
    if (tokens.size() != 2 && tokens.size() != 3)
        return std::unexpected(err(line, "envelope point needs '<x> <y> [curve]'"));
    auto x = parse_float(tokens[0], line, "envelope x");
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = parse_float(tokens[1], line, "envelope y");
    if (!y) return std::unexpected(std::move(y.error()));
    // Without a curve word the point eases both in and out.
    song::CurveShape shape{true, true};
    if (tokens.size() == 3) {
        auto word = parse_curve(tokens[2], line);
        if (!word) return std::unexpected(std::move(word.error()));
        shape = *word;
    }
    return song::WavePoint{*x, *y, shape.ease_in, shape.ease_out};
}

}  // namespace

std::expected<std::vector<song::WavePoint>, ParseError> parse_wave_points(std::string_view text,
                                                                          std::size_t line) {
    std::vector<song::WavePoint> points;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // An empty piece fails in parse_point, so an empty text or a comma at the end is an error,
        // and a successful result holds at least one point.
        auto point = parse_point(piece, line);
        if (!point) return std::unexpected(std::move(point.error()));
        points.push_back(*point);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return points;
}

bool is_note_curve_line(std::string_view line) {
    const auto keyword = split_head(common::trim(line)).name;
    return keyword == "pitch" || keyword == "volume";
}

std::expected<void, ParseError> apply_note_curve(song::note::Note& note, std::string_view line,
                                                 std::size_t line_number) {
    if (!common::has_white_space(line))
        return std::unexpected(err(line_number, "note curve needs points"));
    const auto [keyword, point_text] = split_head(line);
    auto points = parse_wave_points(point_text, line_number);
    if (!points) return std::unexpected(std::move(points.error()));
    const std::uint32_t repeat = keyword == "volume" ? note.volume_repeat : note.pitch_repeat;
    // Dividing the limit instead of multiplying the counts can't overflow, and the test for more
    // than 1 keeps a count of 0 out of the division. With a repeat of 3 the limit is 1000000 / 3 =
    // 333333 points; one more would come to 1000002.
    if (repeat > 1 && points->size() > max_repeated_points / repeat)
        return std::unexpected(err(
            line_number, fmt::format("curve of {} points repeated {} times: more than {} points",
                                     points->size(), repeat, max_repeated_points)));
    if (keyword == "volume") {
        note.volume_curve = std::move(*points);
    } else if (keyword == "pitch") {
        note.set_pitch_curve(*points);
    } else {
        // A caller that tests the line with is_note_curve_line first, as parse_motif does, doesn't
        // get here.
        return std::unexpected(err(line_number, fmt::format("unknown note curve '{}'", keyword)));
    }
    return {};
}

}  // namespace track::format::clips
