#pragma once
// MIDI files on the command line: read and converted as the player converts them, so that
// `midi`, `check` and `render` see the same document the window would play.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/track/graph/song_program.hpp"
#include "engine/track/midi/song_from_midi.hpp"

namespace cli {

// The file's bytes converted; the error is the system's text for a file that cannot be read, or
// the import error's message.
std::expected<track::midi::MidiSong, std::string> convert_midi_file(
    const std::filesystem::path& file);

struct LoadedProgram {
    track::SongProgram program;
    // The conversion's warnings; none for a track document.
    std::vector<std::string> warnings;
};

// FILE as the player loads it: a .mid or .midi file (any letter case) converted and loaded as
// "midi.track", anything else as a track document with its imports. The error is the message the
// player would show.
std::expected<LoadedProgram, std::string> load_program(const std::filesystem::path& file);

// Each warning as "warning: {text}" on its own line of stderr.
void print_warnings(const std::vector<std::string>& warnings);

}  // namespace cli
