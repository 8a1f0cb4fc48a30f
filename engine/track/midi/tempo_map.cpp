/*
 * Turns tempo events into segments of constant tempo, each storing the seconds at which it starts.
 * The constructor gathers the events of all tracks, sorts them by tick and sums the time segment
 * by segment. The queries then find their segment by binary search and work from its stored
 * values, without walking the events again.
 */
#include "engine/track/midi/tempo_map.hpp"

#include <algorithm>
#include <cstddef>

namespace track::midi {
namespace {

struct TempoEvent {
    std::uint64_t tick;
    double microseconds_per_beat;
};

}  // namespace

// A ticks_per_beat of 0 is taken as 1 so that the divisions by it stay finite.
TempoMap::TempoMap(const MidiFile& file, std::uint32_t ticks_per_beat)
    : ticks_per_beat_(static_cast<double>(std::max<std::uint32_t>(ticks_per_beat, 1))) {
    std::vector<TempoEvent> events;
    for (const MidiTrack& track : file.tracks)
        for (const MidiEvent& event : track.events) {
            if (event.kind != EventKind::Meta || event.status != meta_tempo ||
                event.payload.size() != 3)
                continue;
            const auto byte = [&](std::size_t i) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(event.payload[i]));
            };
            // The most significant byte comes first: 07 A1 20 in hex is 500000 microseconds, or
            // 120 bpm.
            const std::uint32_t microseconds = byte(0) << 16 | byte(1) << 8 | byte(2);
            if (microseconds == 0) continue;
            events.push_back({event.tick, static_cast<double>(microseconds)});
        }
    // Stable: on one tick the later track's event, or the later one of a track, holds.
    std::ranges::stable_sort(events, {}, &TempoEvent::tick);
    segments_.push_back({});
    for (const TempoEvent& event : events) {
        Segment& last = segments_.back();
        // An event on tick 0 replaces the default tempo of the first segment. Replacing instead of
        // appending also keeps the ticks strictly increasing.
        if (event.tick == last.tick) {
            last.microseconds_per_beat = event.microseconds_per_beat;
            continue;
        }
        // The time up to this event runs at the previous tempo: at 480 ticks per beat and 500000
        // microseconds, an event at tick 960 starts at 960 / 480 * 0.5 = 1 second.
        const double seconds = last.seconds + static_cast<double>(event.tick - last.tick) /
                                                  ticks_per_beat_ * last.microseconds_per_beat /
                                                  1e6;
        segments_.push_back({event.tick, event.microseconds_per_beat, seconds});
    }
}

const TempoMap::Segment& TempoMap::segment_at(std::uint64_t tick) const {
    // upper_bound finds the first segment that starts after `tick`, so the one before it includes
    // a change on that very tick.
    const auto after = std::ranges::upper_bound(segments_, tick, {}, &Segment::tick);
    return *(after - 1);  // the first segment starts at tick 0
}

double TempoMap::seconds(std::uint64_t tick) const {
    const Segment& segment = segment_at(tick);
    return segment.seconds + static_cast<double>(tick - segment.tick) / ticks_per_beat_ *
                                 segment.microseconds_per_beat / 1e6;
}

double TempoMap::bpm_at(std::uint64_t tick) const {
    return 60e6 / segment_at(tick).microseconds_per_beat;
}

TempoMap::Changes TempoMap::changes_between(std::uint64_t from, std::uint64_t to) const {
    Changes changes;
    const Segment* previous = &segment_at(from);
    changes.slowest = changes.fastest = 60e6 / previous->microseconds_per_beat;
    for (auto it = std::ranges::upper_bound(segments_, from, {}, &Segment::tick);
         it != segments_.end() && it->tick < to; ++it) {
        // An event that repeats the tempo in force is no change. Going from 120 to 90 and back to
        // 120 counts as two.
        if (it->microseconds_per_beat == previous->microseconds_per_beat) continue;
        previous = &*it;
        ++changes.count;
        const double bpm = 60e6 / it->microseconds_per_beat;
        changes.slowest = std::min(changes.slowest, bpm);
        changes.fastest = std::max(changes.fastest, bpm);
    }
    return changes;
}

}  // namespace track::midi
