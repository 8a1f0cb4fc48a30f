#pragma once
// Point lists ("x y [curve], x y [curve], ...") and the indented "pitch"/"volume" lines that give
// the note above them a curve.

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "engine/song/curve.hpp"
#include "engine/song/note.hpp"
#include "engine/track/format/parse_error.hpp"

namespace track::format::clips {

// Points separated by commas, each "x y" with an optional curve word (default "ease"). No range
// or order test: the points stay as written.
std::expected<std::vector<song::WavePoint>, ParseError> parse_wave_points(std::string_view text,
                                                                          std::size_t line);

// Whether the first token of the (trimmed) line is "pitch" or "volume".
bool is_note_curve_line(std::string_view line);

// Points a note's curve may come to at most once repeated (its points times its repeat count):
// a voice holds them all while it sounds.
inline constexpr std::size_t max_repeated_points = 1'000'000;

// "volume <points>" replaces the note's volume curve; "pitch <points>" lays the curve over the
// note's duration as its pitch path. A curve whose points times the note's repeat count pass
// `max_repeated_points` fails. `line` is the text without its indentation.
std::expected<void, ParseError> apply_note_curve(song::note::Note& note, std::string_view line,
                                                 std::size_t line_number);

}  // namespace track::format::clips
