#pragma once
// A Standard MIDI File as a track document that plays like a hand-written one: one song "song",
// one layer per track and channel that has notes, the notes mapped onto the sounds of
// "std:instruments" at the times the tempo map gives them, and repeated phrases folded into
// motifs.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/track/midi/midi_import_error.hpp"
#include "engine/track/multisong/track_sections.hpp"

namespace track::midi {

struct MidiSong {
    // Preamble "@import std:instruments"; the song "song" playing every layer in order at the
    // tempo in force at the file's first note (120 without a tempo event), every note placed by
    // the whole tempo map; the layers in track order and, within a track, channel order, named
    // after their tracks ("Track {t}" for unnamed ones; "{name} · ch {c}" with c counted from 1
    // when a track plays several channels; made unique with " 2", " 3", ...), each with its
    // channel's volume and pan; the motifs ordered by name.
    multisong::TrackDocument document;
    // Lines for the user: "tempo changes are followed: {n} changes from {slowest} to {fastest}
    // bpm" ("1 change") when the tempo changes between the first note and the last.
    std::vector<std::string> warnings;
};

// Converts the bytes of a MIDI file. Fails with the reader's reason for a file that does not
// read (including a header of 0 ticks per beat), for SMPTE timing (checked before any track is
// read) and when no track yields a note.
std::expected<MidiSong, MidiImportError> song_from_midi(std::string_view bytes);

}  // namespace track::midi
