// Fuzz target: several documents in memory that import each other and the built-in "std:"
// libraries, loaded as the player loads a program. Whatever the documents say, loading gives a
// program or an error with a message, and a program answers every query about itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/track/graph/song_program.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto sources = fuzz::split_sources(input);
    const auto program = track::SongProgram::from_sources(fuzz::main_source, sources);
    if (!program) {
        if (program.error().message().empty()) fuzz::fail("a load error without a message", input);
        return 0;
    }
    const track::multisong::Song* entry = program->entry_song();
    if (entry == nullptr) fuzz::fail("a loaded program without its entry song", input);
    (void)program->cyclic_subtracks();
    (void)program->unresolved_jump_markers();
    (void)program->unresolved_jump_targets();
    for (const auto& song : program->document.sections.songs.items)
        if (!program->song_length(song.name))
            fuzz::fail("a song of the program without a length", input);
    if (program->song_length("no song has this name"))
        fuzz::fail("an unknown song with a length", input);
    (void)program->document.serialize();
    return 0;
}
