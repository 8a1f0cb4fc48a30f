/*
 * Finds the items of a track document by name and rejects text that would otherwise be dropped in
 * silence. Each resolver asks a single section list and hands back its pointer, null when the name
 * is absent. The two checks only read the document and do not depend on each other. Each stops at
 * the first offending line and returns it as an error built through wrapped.
 */
#include "engine/track/multisong/track_sections.hpp"

#include <fmt/format.h>

#include <string>

#include "common/text.hpp"
#include "engine/track/format/parse_error.hpp"

namespace track::multisong {

const Song* resolve_song(const TrackSections& sections, std::string_view name) {
    return sections.songs.get(name);
}

// A jump target is a plain song name: this reads the same list as resolve_song, so both give the
// same answer for the same text.
const Song* resolve_jump(const TrackSections& sections, std::string_view target) {
    return sections.songs.get(target);
}

const song::note::Layer* resolve_layer(const TrackSections& sections, std::string_view name) {
    return sections.layers.get(name);
}

const song::sound::Sound* resolve_sound(const TrackSections& sections, std::string_view name) {
    return sections.sounds.get(name);
}

const song::Tuning* resolve_tuning(const TrackSections& sections, std::string_view name) {
    return sections.tunings.get(name);
}

const Wave* resolve_wave(const TrackSections& sections, std::string_view name) {
    return sections.waves.get(name);
}

const SubtitleTrack* resolve_subtitles(const TrackSections& sections, std::string_view name) {
    return sections.subtitles.get(name);
}

const Motif* resolve_motif(const TrackSections& sections, std::string_view name) {
    return sections.motifs.get(name);
}

const Snapshot* resolve_snapshot(const TrackSections& sections, std::string_view name) {
    return sections.snapshots.get(name);
}

const ReverbPreset* resolve_reverb_preset(const TrackSections& sections, std::string_view name) {
    return sections.reverb.get(name);
}

namespace {

// The first white-space separated word of a text.
std::string_view first_word(std::string_view text) {
    const auto words = common::split_white_space(text);
    // Text without a word, such as what follows a lone '@', gives an empty view; front() on an
    // empty list would be undefined.
    return words.empty() ? std::string_view{} : words.front();
}

// The name of a one-line sound of the older syntax ("bass: sine 1 ..."): the text before the
// first colon, when that colon is not the first character and no white space precedes it.
std::optional<std::string_view> old_sound_name(std::string_view line) {
    // "bass: sine 1" has its colon at 4 and gives "bass"; "my bass: sine 1" gives nothing because
    // of the space.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    if (common::has_white_space(name)) return std::nullopt;
    return name;
}

sectioned::ParseError wrapped(format::ParseError error) {
    return sectioned::ParseError::section(std::move(error));
}

}  // namespace

std::expected<void, sectioned::ParseError> check_meta_directives(const TrackDocument& document) {
    std::size_t number = 0;
    for (const std::string& line : document.preamble) {
        ++number;
        const std::string_view trimmed = common::trim(line);
        if (trimmed.empty() || trimmed.front() != '@') continue;
        const std::string_view name = first_word(trimmed.substr(1));
        // The whole word is compared, so "@imports a" is still refused.
        if (name == "import") continue;
        return std::unexpected(wrapped(format::err(
            number, fmt::format("'@{}' outside a song block does nothing: only '@import' is a "
                                "document-level directive, a song header belongs in a "
                                "'## <name>' block under '# Songs'",
                                name))));
    }
    return {};
}

std::expected<void, sectioned::ParseError> check_section_preambles(const TrackSections& sections) {
    // Starts as success; the lambda below overwrites it on the first offending line and returns
    // true to stop the search.
    std::expected<void, sectioned::ParseError> result;
    const auto check = [&](const auto& list) {
        for (const std::string& raw : list.preamble) {
            const std::string_view line = common::trim(raw);
            if (line.empty()) continue;
            const std::string_view title = list.title();
            std::string hint;
            // Only "# Sounds" gets the hint about the older syntax; a line with a colon in another
            // section gets the general one.
            const auto old_name = title == "Sounds" ? old_sound_name(line) : std::nullopt;
            if (old_name)
                hint = fmt::format(
                    "the pre-0.20 one-line sound syntax was replaced by a '## {}' block, one "
                    "harmonic per line and every setting as its own '@' directive",
                    *old_name);
            else
                hint = fmt::format("move it into a '## <name>' block under '# {}'", title);
            result = std::unexpected(wrapped(format::document_err(fmt::format(
                "'{}' sits before the first block of '# {}', where nothing reads it: {}", line,
                title, hint))));
            return true;
        }
        return false;
    };
    // The fold over || stops at the first list whose check returns true, so a later list can't
    // replace the error already stored. Lists are visited in the order lists() gives them.
    std::apply([&](const auto&... lists) { (check(lists) || ...); }, sections.lists());
    return result;
}

}  // namespace track::multisong
