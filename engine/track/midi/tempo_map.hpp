#pragma once
// The tempo map of a MIDI file: where each tempo event of any track takes effect, so that a tick
// can be turned into the seconds at which it sounds, and those seconds into beats of one steady
// song tempo.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/track/midi/midi_events.hpp"

namespace track::midi {

// The tempo of a file without tempo events, and of the time before the first one.
inline constexpr double default_microseconds_per_beat = 500000.0;  // 120 bpm

class TempoMap {
public:
    // The tempo events of every track (data of three bytes, not 0 microseconds), ordered by tick;
    // of events on one tick the last one in track order holds.
    TempoMap(const MidiFile& file, std::uint32_t ticks_per_beat);

    // Seconds from the file's start to `tick`.
    double seconds(std::uint64_t tick) const;
    // Beats per minute in force at `tick` (the change on that tick included).
    double bpm_at(std::uint64_t tick) const;

    // Beats at the steady `song_bpm` that take as long as the file takes to reach `tick`.
    double beats(std::uint64_t tick, double song_bpm) const {
        return seconds(tick) * song_bpm / 60.0;
    }

    // What a listener hears of the tempo from `from` (inclusive) to `to` (exclusive): how often
    // it changes, and the slowest and fastest tempo in force.
    struct Changes {
        std::size_t count = 0;
        double slowest = 0;
        double fastest = 0;
    };
    Changes changes_between(std::uint64_t from, std::uint64_t to) const;

private:
    struct Segment {
        std::uint64_t tick = 0;
        double microseconds_per_beat = default_microseconds_per_beat;
        double seconds = 0;  // at `tick`
    };
    const Segment& segment_at(std::uint64_t tick) const;

    double ticks_per_beat_;
    // Starts with a segment at tick 0; ticks strictly increasing.
    std::vector<Segment> segments_;
};

}  // namespace track::midi
