#pragma once
// One MIDI note as a note of the song model: its sound from the drum kit, the track's name or
// the channel's program, its pitch, start and length in beats of the song's steady tempo, its
// volume from the velocity and its pitch path from the channel's bends.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/song/note.hpp"
#include "engine/track/midi/tempo_map.hpp"

namespace track::midi {

// The channel index (0..15) of General MIDI percussion, channel 10 counted from 1.
inline constexpr std::uint8_t drum_channel = 9;

// The bend range of a channel until its registered parameter 0 says otherwise.
inline constexpr float default_bend_range = 2.0f;

// A pitch-bend event of a channel: its tick and the bend in semitones.
struct PitchBend {
    std::uint64_t tick = 0;
    float semitones = 0;

    bool operator==(const PitchBend&) const = default;
};

// The bend of a 14-bit pitch-bend value (0..16383, centre 8192) on a channel whose extremes
// bend by `range` semitones: range × (value − 8192) / 8192.
float bend_semitones(std::uint16_t value, float range = default_bend_range);

// The gain of a velocity on the curve other synthesisers use, (velocity / 127)², rounded to four
// decimals: 64 sits 12 dB below 127, 32 24 dB below.
float velocity_volume(std::uint8_t velocity);

// Where a note's ticks land: the file's tempo map and the one tempo the song plays at.
struct NoteTiming {
    const TempoMap* tempo = nullptr;  // never null
    double song_bpm = 120;

    double beats(std::uint64_t tick) const { return tempo->beats(tick, song_bpm); }
};

// What a note needs from the track and channel it was played on.
struct NoteContext {
    std::uint8_t channel = 0;
    NoteTiming timing;
    std::uint8_t program = 0;
    std::optional<std::string_view> track_name;
    // The channel's bends in tick order.
    std::span<const PitchBend> bends;
};

// The note of `key` struck with `velocity` from `start_tick` to `end_tick` (an end before the
// start counts as the start). Start and length follow the tempo map. Drums (channel 10) play the
// kit's sound, pitch and length for the key; other notes are at least 0.0625 beats long.
song::note::Note build_note(const NoteContext& context, std::uint8_t key, std::uint8_t velocity,
                            std::uint64_t start_tick, std::uint64_t end_tick);

// Lays the channel's bends over the note as a pitch curve (linear points, x the fraction of the
// note's time, y the bend). The bend in force at the start (the last one at or before it) holds
// from the start; each bend inside the note changes the pitch at its own time and holds until the
// next. A note that starts and stays unbent keeps its path.
void apply_pitch_bend(song::note::Note& note, std::span<const PitchBend> bends,
                      std::uint64_t start_tick, std::uint64_t end_tick, const NoteTiming& timing);

}  // namespace track::midi
