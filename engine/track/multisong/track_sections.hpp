#pragma once
// The nine section kinds of a track document, the lookups by name that the renderer, the player
// and the application use, and the two document-level checks every loaded program passes.

#include <expected>
#include <string_view>
#include <tuple>

#include "engine/song/layer.hpp"
#include "engine/song/sound.hpp"
#include "engine/song/tuning.hpp"
#include "engine/track/multisong/layer_section.hpp"
#include "engine/track/multisong/motif_section.hpp"
#include "engine/track/multisong/reverb_section.hpp"
#include "engine/track/multisong/snapshot_section.hpp"
#include "engine/track/multisong/song_section.hpp"
#include "engine/track/multisong/sound_section.hpp"
#include "engine/track/multisong/subtitle_section.hpp"
#include "engine/track/multisong/tuning_section.hpp"
#include "engine/track/multisong/wave_section.hpp"
#include "sectioned/document.hpp"
#include "sectioned/parse_error.hpp"
#include "sectioned/section_list.hpp"
#include "sectioned/sections.hpp"

namespace track::multisong {

// One list per kind. The order of the fields is the order of claiming, qualifying, merging,
// writing and of the preamble check; a document is written back in this order whatever order
// its source had.
struct TrackSections : sectioned::ListSections<TrackSections> {
    sectioned::SectionList<Song> songs;
    sectioned::SectionList<song::note::Layer> layers;
    sectioned::SectionList<song::sound::Sound> sounds;
    sectioned::SectionList<song::Tuning> tunings;
    sectioned::SectionList<Wave> waves;
    sectioned::SectionList<SubtitleTrack> subtitles;
    sectioned::SectionList<Motif> motifs;
    sectioned::SectionList<Snapshot> snapshots;
    sectioned::SectionList<ReverbPreset> reverb;

    auto lists() {
        return std::tie(songs, layers, sounds, tunings, waves, subtitles, motifs, snapshots,
                        reverb);
    }
    auto lists() const {
        return std::tie(songs, layers, sounds, tunings, waves, subtitles, motifs, snapshots,
                        reverb);
    }

    bool operator==(const TrackSections&) const = default;
};

static_assert(sectioned::Sections<TrackSections>);

using TrackDocument = sectioned::Document<TrackSections>;

// Lookups by exact name: the first item of that name, or null. They never fail; what a missing
// name means is the caller's to decide.
const Song* resolve_song(const TrackSections& sections, std::string_view name);
// The song a jump's target names.
const Song* resolve_jump(const TrackSections& sections, std::string_view target);
const song::note::Layer* resolve_layer(const TrackSections& sections, std::string_view name);
const song::sound::Sound* resolve_sound(const TrackSections& sections, std::string_view name);
const song::Tuning* resolve_tuning(const TrackSections& sections, std::string_view name);
const Wave* resolve_wave(const TrackSections& sections, std::string_view name);
const SubtitleTrack* resolve_subtitles(const TrackSections& sections, std::string_view name);
const Motif* resolve_motif(const TrackSections& sections, std::string_view name);
const Snapshot* resolve_snapshot(const TrackSections& sections, std::string_view name);
const ReverbPreset* resolve_reverb_preset(const TrackSections& sections, std::string_view name);

// The same lookups over a whole document.
inline const Song* resolve_song(const TrackDocument& document, std::string_view name) {
    return resolve_song(document.sections, name);
}
inline const Song* resolve_jump(const TrackDocument& document, std::string_view target) {
    return resolve_jump(document.sections, target);
}
inline const song::note::Layer* resolve_layer(const TrackDocument& document,
                                              std::string_view name) {
    return resolve_layer(document.sections, name);
}
inline const song::sound::Sound* resolve_sound(const TrackDocument& document,
                                               std::string_view name) {
    return resolve_sound(document.sections, name);
}
inline const song::Tuning* resolve_tuning(const TrackDocument& document, std::string_view name) {
    return resolve_tuning(document.sections, name);
}
inline const Wave* resolve_wave(const TrackDocument& document, std::string_view name) {
    return resolve_wave(document.sections, name);
}
inline const SubtitleTrack* resolve_subtitles(const TrackDocument& document,
                                              std::string_view name) {
    return resolve_subtitles(document.sections, name);
}
inline const Motif* resolve_motif(const TrackDocument& document, std::string_view name) {
    return resolve_motif(document.sections, name);
}
inline const Snapshot* resolve_snapshot(const TrackDocument& document, std::string_view name) {
    return resolve_snapshot(document.sections, name);
}
inline const ReverbPreset* resolve_reverb_preset(const TrackDocument& document,
                                                 std::string_view name) {
    return resolve_reverb_preset(document.sections, name);
}

// Only '@import' may stand at the top of a document: any other '@' line there (a song directive
// such as '@tempo' written outside its block) fails with a `Line` error naming the file line.
std::expected<void, sectioned::ParseError> check_meta_directives(const TrackDocument& document);

// Text between a known '#' heading and its first '##' block is read by nothing: the first such
// non-blank line (lists in table order) fails with a `Document` error and a hint where it
// belongs.
std::expected<void, sectioned::ParseError> check_section_preambles(const TrackSections& sections);
inline std::expected<void, sectioned::ParseError> check_section_preambles(
    const TrackDocument& document) {
    return check_section_preambles(document.sections);
}

}  // namespace track::multisong
