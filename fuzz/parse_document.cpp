// Fuzz target: any text given to the track document reader. Whatever it accepts must write out
// as text that reads back and writes again identically; the program checks, queries and the
// upgrade must neither crash nor hang on it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/track/graph/song_program.hpp"
#include "engine/track/multisong/track_sections.hpp"
#include "engine/track/upgrade/upgrade.hpp"

namespace {

using track::multisong::TrackDocument;

// Aborting is what marks the input as a failure for the fuzzer; a plain return would count as a
// pass.
[[noreturn]] void fail(const char* what, std::string_view text) {
    // The text is a view that need not end in a null byte, so its length goes in as the precision.
    std::fprintf(stderr, "%s\n--- text ---\n%.*s\n--- end ---\n", what, int(text.size()),
                 text.data());
    std::abort();
}

// Results cast to void may be errors: a refusal is a valid outcome here, and only a crash, a hang
// or a failed round trip counts.
void exercise(const TrackDocument& document) {
    const std::string written = document.serialize();
    const auto again = TrackDocument::parse_with(written, false);
    if (!again)
        fail(("written text does not read back: " + again.error().message()).c_str(), written);
    // Compared with the first write, not with the input, which may be laid out differently.
    if (again->serialize() != written) fail("written text does not write back the same", written);

    (void)track::multisong::check_meta_directives(document);
    (void)track::multisong::check_section_preambles(document);
    auto program = track::SongProgram::from_document(document, std::nullopt);
    if (program) {
        (void)program->entry_song();
        (void)program->cyclic_subtracks();
        (void)program->unresolved_jump_markers();
        (void)program->unresolved_jump_targets();
        for (const auto& song : program->document.sections.songs.items)
            (void)program->song_length(song.name);
    } else {
        (void)program.error().message();
    }

    // The upgrade edits its argument in place, so it gets a copy.
    TrackDocument upgraded = document;
    const auto changed = track::upgrade::upgrade_pre_0_20(upgraded, "song");
    // Three outcomes: an error, true for a changed document, and false, for which neither branch
    // runs.
    if (changed && *changed) {
        const std::string text = upgraded.serialize();
        if (!TrackDocument::parse_with(text, false)) fail("upgraded text does not read back", text);
    } else if (!changed) {
        (void)changed.error().message();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A text accepted in both modes is exercised twice; one refused in the first mode still gets
    // its try in the second.
    for (const bool strict : {false, true}) {
        const auto document = TrackDocument::parse_with(text, strict);
        if (!document) {
            (void)document.error().message();
            continue;
        }
        exercise(*document);
    }
    return 0;
}
