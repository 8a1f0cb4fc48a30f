#pragma once
// The notes of one MIDI track, read with the channel state a synthesiser keeps: held keys, the
// sustain pedal, programs, pitch bends and their range, volume, expression and pan, all starting
// afresh with each track.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/song/note.hpp"
#include "engine/track/midi/build_note.hpp"
#include "engine/track/midi/midi_events.hpp"

namespace track::midi {

// A note with the channel it was played on and that channel's mix when it was struck.
struct ChannelNote {
    song::note::Note note;
    std::uint8_t channel = 0;
    // Volume (controller 7, 100 until set) and expression (11, 127 until set) as one gain on the
    // curve other synthesisers use: (volume / 127)² × (expression / 127)².
    float level = 1;
    // Controller 10 (64 until set) from −1 (0, left) through 0 (64) to 1 (127, right).
    float pan = 0;
};

struct TrackNotes {
    // In the order the notes ended (were built).
    std::vector<ChannelNote> notes;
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
// A note's level and pan are those of its channel when it was struck. Registered parameter 0
// (controllers 101 and 100 both 0, then data entry 6 for semitones and 38 for cents) sets the
// bend range of the bends that follow; controller 121 resets expression, bend and pedal.
TrackNotes collect_track_notes(const MidiTrack& track, const NoteTiming& timing);

}  // namespace track::midi
