/*
 * Turns the bytes of a MIDI file into a track document. The header is checked first, then the
 * events are read, and a TempoMap built from all tracks gives the timing each note is built with.
 * The notes of a track are split by channel, and each channel with notes becomes a layer whose
 * repeated phrases are folded into motifs. Motifs gather in one list across the layers and are
 * sorted by name before they enter the document. Failures come back as a MidiImportError, while
 * tempo changes only add a warning beside the finished document.
 */
#include "engine/track/midi/song_from_midi.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "engine/song/layer.hpp"
#include "engine/track/midi/midi_reader.hpp"
#include "engine/track/midi/motif_search.hpp"
#include "engine/track/midi/tempo_map.hpp"
#include "engine/track/midi/track_notes.hpp"
#include "engine/track/midi/unique_names.hpp"

namespace track::midi {
namespace {

std::unexpected<MidiImportError> parse_failure(MidiReadError reason) {
    return std::unexpected(MidiImportError(MidiImportError::Parse{std::move(reason)}));
}

// Where the music is: the tick of the first strike and of the last note event of any track.
struct NoteSpan {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Only strikes set the first tick, but releases count for the last one too. Empty when no track
// strikes a note, which song_from_midi reports as NoNotes.
std::optional<NoteSpan> note_span(const MidiFile& file) {
    std::optional<std::uint64_t> first;
    std::uint64_t last = 0;
    for (const MidiTrack& track : file.tracks)
        for (const MidiEvent& event : track.events) {
            if (event.kind != EventKind::Channel) continue;
            const std::uint8_t message = event.message();
            // A later track can hold an earlier strike, so the minimum runs over all tracks.
            // Velocity 0 means a release and must not open the span.
            if (message == 0x90 && event.data2 > 0)
                first = std::min(first.value_or(event.tick), event.tick);
            if (message == 0x80 || message == 0x90) last = std::max(last, event.tick);
        }
    if (!first) return std::nullopt;
    return NoteSpan{*first, last};
}

// Gains and pans are written with four decimals: finer than anyone hears, and short to read.
float four_decimals(float value) {
    return std::round(value * 10000.0f) / 10000.0f;
}

// Rounds to two decimals: 487804 microseconds per beat is about 123.0002 bpm and is rounded to
// 123.
std::string bpm_text(double bpm) {
    return fmt::format("{}", std::round(bpm * 100.0) / 100.0);
}

// One channel's notes of a track as a layer: the loudest level the channel's notes are struck at
// is the layer's volume, and a note struck at a lower level carries the ratio in its own volume;
// the pan in force at the channel's first note is the layer's pan.
song::note::Layer channel_layer(const std::string& name, std::vector<ChannelNote> played,
                                FoldedTrack& folded, std::size_t track_number,
                                std::optional<std::uint8_t> split_channel) {
    float loudest = 0;
    for (const ChannelNote& n : played) loudest = std::max(loudest, n.level);
    // The notes arrive in the order they ended, so the earliest start has to be searched for.
    // `played` must not be empty, since `first` is dereferenced below, and its pan is read before
    // the loop moves the notes out.
    const auto first =
        std::ranges::min_element(played, {}, [](const ChannelNote& n) { return n.note.start; });
    song::note::Layer layer = song::note::Layer::make(name);
    layer.volume = four_decimals(loudest);
    layer.pan = four_decimals(first->pan);

    std::vector<song::note::Note> notes;
    notes.reserve(played.size());
    for (ChannelNote& n : played) {
        // With a loudest level of 0 the ratio would be 0 / 0, so the notes then keep their volumes
        // under a silent layer. Otherwise a note struck at channel volume 50 (level 0.155) beside
        // a loudest one at 100 (level 0.62) has its volume multiplied by 0.25.
        if (loudest > 0 && n.level != loudest)
            n.note.volume = four_decimals(n.note.volume * n.level / loudest);
        notes.push_back(std::move(n.note));
    }
    // fold_motifs requires notes sorted by start. The stable sort leaves notes of one start in the
    // order they ended.
    std::ranges::stable_sort(notes, {}, &song::note::Note::start);
    folded = fold_motifs(std::move(notes), track_number, split_channel);
    layer.notes = std::move(folded.notes);
    layer.motifs = std::move(folded.placements);
    return layer;
}

}  // namespace

std::expected<MidiSong, MidiImportError> song_from_midi(std::string_view bytes) {
    const auto header = read_midi_header(bytes);
    if (!header) return parse_failure(header.error());
    // SMPTE timing counts ticks as parts of a second, not of a beat, so ticks_per_beat would have
    // no meaning for it.
    if (header->smpte_timing())
        return std::unexpected(MidiImportError(MidiImportError::SmpteTiming{}));
    // TempoMap raises 0 ticks per beat to 1, so without this check such a file would be converted
    // with wrong times instead of failing.
    if (header->ticks_per_beat() == 0)
        return parse_failure(MidiReadError("the header gives 0 ticks per beat"));
    const auto file = read_midi(bytes);
    if (!file) return parse_failure(file.error());
    const std::optional<NoteSpan> span = note_span(*file);
    if (!span) return std::unexpected(MidiImportError(MidiImportError::NoNotes{}));

    // The song plays at the tempo in force at its first note; every tick lands at its true time.
    const TempoMap tempo(*file, header->ticks_per_beat());
    // `timing` points at `tempo`, which therefore has to stay alive while notes are collected.
    const NoteTiming timing{&tempo, tempo.bpm_at(span->first)};

    MidiSong converted;
    multisong::TrackDocument& document = converted.document;
    multisong::Song song;
    UniqueNames names;
    std::vector<std::pair<std::string, multisong::Motif>> motifs;
    for (std::size_t t = 0; t < file->tracks.size(); ++t) {
        TrackNotes read = collect_track_notes(file->tracks[t], timing);
        // A track without notes yields no layer but still counts in the numbering, so "Track 3" is
        // the third track of the file even if the first is empty.
        if (read.notes.empty()) continue;
        std::array<std::vector<ChannelNote>, 16> by_channel;
        // The mask keeps the index within the 16 lists.
        for (ChannelNote& n : read.notes) by_channel[n.channel & 0x0F].push_back(std::move(n));
        const auto channels_played = std::ranges::count_if(
            by_channel, [](const std::vector<ChannelNote>& notes) { return !notes.empty(); });
        const std::string track_name = read.name ? *read.name : "Track " + std::to_string(t + 1);
        for (std::uint8_t c = 0; c < 16; ++c) {
            if (by_channel[c].empty()) continue;
            const bool split = channels_played > 1;
            const std::string name =
                names.take(split ? fmt::format("{} · ch {}", track_name, c + 1) : track_name);
            FoldedTrack folded;
            song::note::Layer layer =
                channel_layer(name, std::move(by_channel[c]), folded, t + 1,
                              split ? std::optional<std::uint8_t>(c) : std::nullopt);
            song.layers.push_back(name);
            document.sections.layers.items.push_back({name, std::move(layer), std::nullopt});
            std::ranges::move(folded.motifs, std::back_inserter(motifs));
        }
    }

    // This has to be the same tempo the notes were timed with; another value would shift them from
    // their true times.
    song.tempo = static_cast<float>(timing.song_bpm);
    const TempoMap::Changes changes = tempo.changes_between(span->first, span->last);
    if (changes.count > 0)
        converted.warnings.push_back(fmt::format(
            "tempo changes are followed: {} change{} from {} to {} bpm", changes.count,
            changes.count == 1 ? "" : "s", bpm_text(changes.slowest), bpm_text(changes.fastest)));

    // The names compare as text, so "midi_track10_motif1" comes before "midi_track2_motif1".
    std::ranges::sort(motifs, {},
                      [](const auto& motif) -> const std::string& { return motif.first; });
    for (auto& [name, motif] : motifs)
        document.sections.motifs.items.push_back({std::move(name), std::move(motif), std::nullopt});
    document.sections.songs.items.push_back({"song", std::move(song), std::nullopt});
    document.preamble.push_back("@import std:instruments");
    return converted;
}

}  // namespace track::midi
