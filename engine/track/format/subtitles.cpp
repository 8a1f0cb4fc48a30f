/*
 * Reads subtitle lines one by one into a track and then orders them by beat, so the source lines
 * may come in any order. The first line that fails ends the parse and discards what was collected.
 */
#include "engine/track/format/subtitles.hpp"

#include <algorithm>
#include <utility>

#include "common/text.hpp"
#include "engine/track/format/directives.hpp"
#include "engine/track/format/float_order.hpp"
#include "engine/track/format/scalars.hpp"

namespace track::format {

std::expected<multisong::SubtitleTrack, sectioned::ParseError> parse_subtitles(
    std::span<const std::string> lines) {
    multisong::SubtitleTrack track;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text = common::trim(lines[i]);
        // Blank lines are skipped but still counted, so i + 1 stays the line's position in the
        // block.
        if (text.empty()) continue;
        auto subtitle = parse_subtitle_line(text, i + 1);
        if (!subtitle) return std::unexpected(sectioned::ParseError::section(subtitle.error()));
        track.subtitles.push_back(std::move(*subtitle));
    }
    // Stability keeps source order on equal beats: "4 b", "2 a", "4 c" gives a, b, c.
    std::stable_sort(track.subtitles.begin(), track.subtitles.end(),
                     [](const multisong::Subtitle& a, const multisong::Subtitle& b) {
                         return total_order_less(a.beat, b.beat);
                     });
    return track;
}

std::expected<multisong::Subtitle, ParseError> parse_subtitle_line(std::string_view line,
                                                                   std::size_t line_number) {
    // "12.5 Hello there" splits into the beat 12.5 and the text "Hello there".
    const auto [word, rest] = split_head(common::trim(line));
    const auto beat = parse_float(word, line_number, "subtitle beat");
    if (!beat) return std::unexpected(beat.error());
    return multisong::Subtitle{std::string(rest), *beat};
}

}  // namespace track::format
