#pragma once
// A Standard MIDI File as a track document that plays like a hand-written one: one song "song",
// one layer per track that has notes, the notes mapped onto the sounds of "std:instruments", and
// repeated phrases folded into motifs.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/track/midi/midi_import_error.hpp"
#include "engine/track/multisong/track_sections.hpp"

namespace track::midi {

struct MidiSong {
    // Preamble "@import std:instruments"; the song "song" playing every layer in track order
    // at the file's first tempo (120 without one); the layers in track order, named after their
    // tracks ("Track {t}" for unnamed ones, made unique with " 2", " 3", ...); the motifs ordered
    // by name.
    multisong::TrackDocument document;
    // Lines for the user: "{count} tempo events; using the first, tempo changes are dropped"
    // when the file has two or more.
    std::vector<std::string> warnings;
};

// Converts the bytes of a MIDI file. Fails with the reader's reason for a file that does not
// read (including a header of 0 ticks per beat), for SMPTE timing (checked before any track is
// read) and when no track yields a note.
std::expected<MidiSong, MidiImportError> song_from_midi(std::string_view bytes);

}  // namespace track::midi
