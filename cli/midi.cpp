/*
 * Prints a converted MIDI file as document text on stdout; warnings go to stderr, so redirected
 * output holds only the document.
 */
#include "cli/commands.hpp"
#include "cli/midi_input.hpp"

namespace cli {

int midi(const std::filesystem::path& file) {
    const auto converted = convert_midi_file(file);
    if (!converted) {
        print_error(converted.error());
        return exit_failed;
    }
    print_out(converted->document.serialize());
    print_warnings(converted->warnings);
    return exit_ok;
}

}  // namespace cli
