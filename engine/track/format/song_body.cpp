/*
 * Builds a song from the directive lines of its block. parse_song wraps parse_body, which trims
 * each line, splits off its first word and either stores a layer itself or has
 * parse_song_directive read the line into a variant. apply then writes that variant into the song.
 * Directives take effect in written order, so later settings override earlier ones while jumps,
 * layers and markers accumulate. The first error ends the parse, and the half-built song is
 * discarded.
 */
#include "engine/track/format/song_body.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

#include "common/overloaded.hpp"
#include "common/text.hpp"
#include "engine/track/format/directives.hpp"
#include "engine/track/format/float_order.hpp"
#include "engine/track/format/song_directive.hpp"

namespace track::format {

namespace {

using multisong::Song;

// `marker_names` holds the names of the song's markers so far, so that a long list of markers
// is checked in linear time.
std::expected<void, ParseError> apply(Song& song, SongDirective& directive, std::size_t line,
                                      std::unordered_set<std::string>& marker_names) {
    // std::visit needs a handler for each alternative of the variant and one common return type,
    // so handlers that cannot fail return an expected too. A new alternative in SongDirective will
    // not compile until it has a handler here.
    return std::visit(
        common::Overloaded{
            [&](song_directive::Tempo& tempo) -> std::expected<void, ParseError> {
                song.tempo = tempo.bpm;
                song.end_ratio = tempo.ratio;
                // A plain tempo cancels an earlier binding. The reverse does not hold: a binding
                // leaves the tempo and end ratio already set in place.
                song.tempo_binding.reset();
                return {};
            },
            [&](multisong::TempoBinding& binding) -> std::expected<void, ParseError> {
                song.tempo_binding = std::move(binding);
                return {};
            },
            [&](song_directive::Length& length) -> std::expected<void, ParseError> {
                song.length = length.beats;
                return {};
            },
            [&](song_directive::Signature& signature) -> std::expected<void, ParseError> {
                song.beats_per_bar = signature.beats_per_bar;
                song.beat_unit = signature.beat_unit;
                return {};
            },
            [&](multisong::Jump& jump) -> std::expected<void, ParseError> {
                song.jumps.push_back(std::move(jump));
                return {};
            },
            [&](multisong::JumpAt& jump_at) -> std::expected<void, ParseError> {
                song.jump_ats.push_back(std::move(jump_at));
                return {};
            },
            [&](multisong::Marker& marker) -> std::expected<void, ParseError> {
                // insert copies the name and reports whether it was new. It must run before the
                // marker is moved into the song below, which would empty the name it reads.
                if (!marker_names.insert(marker.name).second)
                    return std::unexpected(
                        err(line,
                            fmt::format("marker '{}' is defined twice in this song", marker.name)));
                song.markers.push_back(std::move(marker));
                return {};
            },
            [&](song_directive::Param& param) -> std::expected<void, ParseError> {
                // Unlike markers, a repeated parameter is no error: the later default replaces the
                // earlier one.
                song.params[std::move(param.name)] = param.value;
                return {};
            },
            [&](song_directive::Import&) -> std::expected<void, ParseError> {
                return std::unexpected(
                    err(line, "'@import' belongs in the document header, not inside a song"));
            },
            [&](song_directive::Seed& seed) -> std::expected<void, ParseError> {
                song.seed = seed.value;
                return {};
            },
        },
        directive);
}

std::expected<Song, ParseError> parse_body(std::span<const std::string> lines) {
    Song song;
    std::unordered_set<std::string> marker_names;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t line = i + 1;
        const std::string_view text = common::trim(lines[i]);
        if (text.empty()) continue;
        const auto [head, rest] = split_head(text);
        if (!head.starts_with('@'))
            return std::unexpected(
                err(line, fmt::format("expected an '@' directive, got '{}'", head)));
        // Layers are handled before parse_song_directive, which would reject the name as unknown.
        // The rest of the line is stored unread.
        if (head == "@layer") {
            song.layers.emplace_back(rest);
            continue;
        }
        // The "@" is cut off because the directive names are compared without it.
        auto directive = parse_song_directive(head.substr(1), rest, line);
        if (!directive) return std::unexpected(std::move(directive.error()));
        if (auto applied = apply(song, *directive, line, marker_names); !applied)
            return std::unexpected(std::move(applied.error()));
    }
    // Markers may be written out of order. The stable sort keeps those on the same beat in written
    // order. A beat can be read as nan, for which plain < gives no valid sort order, hence the
    // separate comparison.
    std::ranges::stable_sort(song.markers, total_order_less, &multisong::Marker::beat);
    return song;
}

}  // namespace

std::expected<Song, sectioned::ParseError> parse_song(std::span<const std::string> lines) {
    auto song = parse_body(lines);
    if (!song) return std::unexpected(sectioned::ParseError::section(std::move(song.error())));
    return std::move(*song);
}

}  // namespace track::format
