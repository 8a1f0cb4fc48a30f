#pragma once
// The notes of one MIDI track, read with the channel state a synthesiser keeps: held keys, the
// sustain pedal, programs and pitch bends, all starting afresh with each track.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/song/note.hpp"
#include "engine/track/midi/midi_events.hpp"

namespace track::midi {

struct TrackNotes {
    // In the order the notes ended (were built).
    std::vector<song::note::Note> notes;
    // The first track or instrument name that is not blank.
    std::optional<std::string> name;
};

// A note is built when it ends, with its channel's program and the track's name as they are at
// that moment:
// - note off (or note on with velocity 0) ends the held note of its key, unless the channel's
//   pedal is down: then it is sustained until the pedal rises (controller 64 below 64), the key
//   is struck again, or the track ends;
// - a strike of a key that is still held ends the earlier note at the new strike (an earlier
//   note struck on the same tick is replaced instead);
// - at the track's end (the tick of its last event) sustained notes end in the order they were
//   released, then notes never released in the order they were struck.
// `ticks_per_beat` must not be 0.
TrackNotes collect_track_notes(const MidiTrack& track, std::uint32_t ticks_per_beat);

}  // namespace track::midi
