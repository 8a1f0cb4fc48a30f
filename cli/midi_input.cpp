/*
 * Turns a path into a loaded program by one of two routes: a MIDI path is read, converted and
 * loaded from the converted document, while another path goes straight to the track loader. Each
 * step's error is reduced to its message, so callers deal with plain strings.
 */
#include "cli/midi_input.hpp"

#include "cli/commands.hpp"
#include "engine/track/midi/midi_file.hpp"
#include "engine/track/midi/midi_program.hpp"

namespace cli {
std::expected<track::midi::MidiSong, std::string> convert_midi_file(
    const std::filesystem::path& file) {
    const auto bytes = track::midi::read_midi_file(file);
    if (!bytes) return std::unexpected(bytes.error().message());
    auto converted = track::midi::song_from_midi(*bytes);
    if (!converted) return std::unexpected(converted.error().message());
    // Dereferencing gives an lvalue, so without the move the song would be copied.
    return std::move(*converted);
}

std::expected<LoadedProgram, std::string> load_program(const std::filesystem::path& file) {
    if (track::midi::is_midi_path(file)) {
        auto converted = convert_midi_file(file);
        if (!converted) return std::unexpected(std::move(converted.error()));
        auto program = track::midi::program_from_converted(converted->document);
        if (!program) return std::unexpected(program.error().message());
        // Only the document was used above, so the warnings are still intact to move.
        return LoadedProgram{std::move(*program), std::move(converted->warnings)};
    }
    auto program = track::SongProgram::load(file, false);
    if (!program) return std::unexpected(program.error().message());
    return LoadedProgram{std::move(*program), {}};
}

void print_warnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) print_error("warning: " + warning);
}

}  // namespace cli
