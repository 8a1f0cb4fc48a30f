// Fuzz target: any text given to the track document reader. Whatever it accepts must write out
// as text that reads back and writes again identically; the program checks, queries and the
// upgrade must neither crash nor hang on it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/multisong/track_sections.hpp"
#include "engine/track/upgrade/upgrade.hpp"

namespace {

using track::multisong::TrackDocument;

[[noreturn]] void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "%s\n--- text ---\n%.*s\n--- end ---\n", what, int(text.size()),
                 text.data());
    std::abort();
}

// Known writer issues, reported; inputs that show them skip the round-trip check so that the
// fuzzer can look for other faults:
// - a line whose first non-blank character is '#': once trimmed by a reader and written at the
//   start of a line, it turns into a heading;
// - a line that ends in CR: written back with LF after it, the CR is taken for half of a CRLF.
bool has_known_round_trip_issue(std::string_view text) {
    if (text.ends_with('\r') || text.find("\r\r\n") != std::string_view::npos) return true;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        const std::string_view rest = common::trim_start(line);
        if (rest.size() < line.size() && rest.starts_with('#')) return true;
        at = end + 1;
    }
    return false;
}

void exercise(const TrackDocument& document, bool check_round_trip) {
    const std::string written = document.serialize();
    const auto again = TrackDocument::parse_with(written, false);
    if (!again)
        fail(("written text does not read back: " + again.error().message()).c_str(), written);
    if (check_round_trip && again->serialize() != written)
        fail("written text does not write back the same", written);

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

    TrackDocument upgraded = document;
    const auto changed = track::upgrade::upgrade_pre_0_20(upgraded, "song");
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
    for (const bool strict : {false, true}) {
        const auto document = TrackDocument::parse_with(text, strict);
        if (!document) {
            (void)document.error().message();
            continue;
        }
        exercise(*document, !has_known_round_trip_issue(text));
    }
    return 0;
}
