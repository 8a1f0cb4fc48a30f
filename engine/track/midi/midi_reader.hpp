#pragma once
// Our reader of Standard MIDI Files (formats 0, 1 and 2). Every length is checked against the
// bytes that remain, so a corrupt or truncated file ends with a short reason, never with a read
// out of bounds; memory grows only with the bytes actually read, and every step consumes input.

#include <expected>
#include <string_view>

#include "engine/track/midi/midi_events.hpp"
#include "engine/track/midi/midi_read_error.hpp"

namespace track::midi {

// The header chunk alone: "MThd", a length of at least 6 (longer headers are skipped), format
// 0, 1 or 2, the announced number of tracks and the division word. Reads no track.
std::expected<MidiHeader, MidiReadError> read_midi_header(std::string_view bytes);

// The header and exactly the announced number of "MTrk" chunks; chunks of other ids are skipped
// and bytes after the last announced track are ignored. A track ends at its End-of-Track event
// (the rest of its chunk is ignored) or at its chunk's end. Running status carries across meta
// and system-exclusive events, as real files rely on.
std::expected<MidiFile, MidiReadError> read_midi(std::string_view bytes);

}  // namespace track::midi
