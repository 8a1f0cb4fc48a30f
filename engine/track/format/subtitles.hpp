#pragma once
// The body grammar of a subtitle block (`## name` under `# Subtitles`): "<beat> <text>" lines.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/track/format/parse_error.hpp"
#include "engine/track/multisong/model/subtitle.hpp"
#include "sectioned/parse_error.hpp"

namespace track::format {

// The subtitles of a block, sorted stably by beat (total order of floats). A failing line is
// reported as a Section error around the line's ParseError, so only the block line shows.
std::expected<multisong::SubtitleTrack, sectioned::ParseError> parse_subtitles(
    std::span<const std::string> lines);

// One trimmed line: the beat, then the text after the first word (trimmed, possibly empty).
std::expected<multisong::Subtitle, ParseError> parse_subtitle_line(std::string_view line,
                                                                   std::size_t line_number);

}  // namespace track::format
