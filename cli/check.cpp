/*
 * Loads a document and reports on it. A load failure ends the command with the failing status;
 * after that, the conversion's warnings and the three checks on the loaded program only add lines
 * to stderr, and the status stays at success.
 */
#include <fmt/format.h>

#include "cli/commands.hpp"
#include "cli/midi_input.hpp"

namespace cli {

int check(const std::filesystem::path& file) {
    const auto loaded = load_program(file);
    if (!loaded) {
        print_error(loaded.error());
        return exit_failed;
    }
    // Points into `loaded`, which has to outlive every use below.
    const track::SongProgram* program = &loaded->program;
    print_out(fmt::format("ok: entry song '{}'\n", program->entry));
    print_warnings(loaded->warnings);
    for (const std::string& name : program->cyclic_subtracks())
        print_error(fmt::format("warning: layer places itself through subtracks: {}", name));
    for (const std::string& marker : program->unresolved_jump_markers())
        print_error(fmt::format("warning: jump at a marker the song does not define: {}", marker));
    for (const std::string& target : program->unresolved_jump_targets())
        print_error(fmt::format("warning: jump to a song that does not exist: {}", target));
    return exit_ok;
}

}  // namespace cli
