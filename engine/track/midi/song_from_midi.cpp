#include "engine/track/midi/song_from_midi.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/song/layer.hpp"
#include "engine/track/midi/midi_reader.hpp"
#include "engine/track/midi/motif_search.hpp"
#include "engine/track/midi/track_notes.hpp"
#include "engine/track/midi/unique_names.hpp"

namespace track::midi {
namespace {

constexpr float default_tempo = 120.0f;
constexpr float microseconds_per_minute = 60000000.0f;

std::unexpected<MidiImportError> parse_failure(MidiReadError reason) {
    return std::unexpected(MidiImportError(MidiImportError::Parse{std::move(reason)}));
}

// The file's tempo events over all tracks in order: how many, and the first one's tempo. An
// event whose data is not three bytes, or says 0 microseconds per beat, is no tempo.
struct Tempos {
    std::size_t count = 0;
    std::optional<float> first;
};

Tempos tempo_events(const MidiFile& file) {
    Tempos tempos;
    for (const MidiTrack& track : file.tracks)
        for (const MidiEvent& event : track.events) {
            if (event.kind != EventKind::Meta || event.status != meta_tempo ||
                event.payload.size() != 3)
                continue;
            const auto byte = [&](std::size_t i) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(event.payload[i]));
            };
            const std::uint32_t microseconds = byte(0) << 16 | byte(1) << 8 | byte(2);
            if (microseconds == 0) continue;
            if (tempos.count++ == 0)
                tempos.first = microseconds_per_minute / static_cast<float>(microseconds);
        }
    return tempos;
}

}  // namespace

std::expected<MidiSong, MidiImportError> song_from_midi(std::string_view bytes) {
    const auto header = read_midi_header(bytes);
    if (!header) return parse_failure(header.error());
    if (header->smpte_timing())
        return std::unexpected(MidiImportError(MidiImportError::SmpteTiming{}));
    if (header->ticks_per_beat() == 0)
        return parse_failure(MidiReadError("the header gives 0 ticks per beat"));
    const auto file = read_midi(bytes);
    if (!file) return parse_failure(file.error());
    const std::uint32_t ticks_per_beat = header->ticks_per_beat();

    MidiSong converted;
    multisong::TrackDocument& document = converted.document;
    multisong::Song song;
    UniqueNames names;
    std::vector<std::pair<std::string, multisong::Motif>> motifs;
    for (std::size_t t = 0; t < file->tracks.size(); ++t) {
        TrackNotes read = collect_track_notes(file->tracks[t], ticks_per_beat);
        if (read.notes.empty()) continue;
        std::ranges::stable_sort(read.notes, {}, &song::note::Note::start);
        FoldedTrack folded = fold_motifs(std::move(read.notes), t + 1);
        const std::string name =
            names.take(read.name ? *read.name : "Track " + std::to_string(t + 1));
        song::note::Layer layer = song::note::Layer::make(name);
        layer.notes = std::move(folded.notes);
        layer.motifs = std::move(folded.placements);
        song.layers.push_back(name);
        document.sections.layers.items.push_back({name, std::move(layer), std::nullopt});
        std::ranges::move(folded.motifs, std::back_inserter(motifs));
    }
    if (song.layers.empty()) return std::unexpected(MidiImportError(MidiImportError::NoNotes{}));

    const Tempos tempos = tempo_events(*file);
    song.tempo = tempos.first.value_or(default_tempo);
    if (tempos.count >= 2)
        converted.warnings.push_back(fmt::format(
            "{} tempo events; using the first, tempo changes are dropped", tempos.count));

    std::ranges::sort(motifs, {},
                      [](const auto& motif) -> const std::string& { return motif.first; });
    for (auto& [name, motif] : motifs)
        document.sections.motifs.items.push_back({std::move(name), std::move(motif), std::nullopt});
    document.sections.songs.items.push_back({"song", std::move(song), std::nullopt});
    document.preamble.push_back("@import std:instruments");
    return converted;
}

}  // namespace track::midi
