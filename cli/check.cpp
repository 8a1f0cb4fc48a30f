#include <fmt/format.h>

#include "cli/commands.hpp"
#include "engine/track/graph/song_program.hpp"

namespace cli {

int check(const std::filesystem::path& file) {
    const auto program = track::SongProgram::load(file, false);
    if (!program) {
        print_error(program.error().message());
        return exit_failed;
    }
    print_out(fmt::format("ok: entry song '{}'\n", program->entry));
    for (const std::string& name : program->cyclic_subtracks())
        print_error(fmt::format("warning: layer places itself through subtracks: {}", name));
    for (const std::string& marker : program->unresolved_jump_markers())
        print_error(fmt::format("warning: jump at a marker the song does not define: {}", marker));
    for (const std::string& target : program->unresolved_jump_targets())
        print_error(fmt::format("warning: jump to a song that does not exist: {}", target));
    return exit_ok;
}

}  // namespace cli
