#pragma once
// One MIDI note as a note of the song model: its sound from the drum kit, the track's name or
// the channel's program, its pitch, start and length in beats, its volume from the velocity and
// its pitch path from the channel's bends. Every value is computed in 32-bit floats.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/song/note.hpp"

namespace track::midi {

// The channel index (0..15) of General MIDI percussion, channel 10 counted from 1.
inline constexpr std::uint8_t drum_channel = 9;

// A pitch-bend event of a channel: its tick and the bend in semitones (±2 at the extremes).
struct PitchBend {
    std::uint64_t tick = 0;
    float semitones = 0;

    bool operator==(const PitchBend&) const = default;
};

// The bend of a 14-bit pitch-bend value (0..16383, centre 8192): 2 × (value − 8192) / 8192.
float bend_semitones(std::uint16_t value);

// Volume of a velocity: velocity / 127 rounded to two decimals, halves away from zero.
float velocity_volume(std::uint8_t velocity);

// What a note needs from the track and channel it was played on.
struct NoteContext {
    std::uint8_t channel = 0;
    std::uint32_t ticks_per_beat = 1;  // never 0
    std::uint8_t program = 0;
    std::optional<std::string_view> track_name;
    // The channel's bends in tick order.
    std::span<const PitchBend> bends;
};

// The note of `key` struck with `velocity` from `start_tick` to `end_tick` (an end before the
// start counts as the start). Drums (channel 10) take their sound from the key, pitch 0 and a
// length of 0.25 beats; other notes are at least 0.0625 beats long.
song::note::Note build_note(const NoteContext& context, std::uint8_t key, std::uint8_t velocity,
                            std::uint64_t start_tick, std::uint64_t end_tick);

// Lays the bends with start_tick <= tick < end_tick over the note as a pitch curve (linear
// points, x the fraction of the note's ticks, y the bend); a bend before the start does not
// carry into the note. No bend inside leaves the path as it was.
void apply_pitch_bend(song::note::Note& note, std::span<const PitchBend> bends,
                      std::uint64_t start_tick, std::uint64_t end_tick);

}  // namespace track::midi
