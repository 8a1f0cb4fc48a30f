// Fuzz target: the writer. Whatever document the reader accepts, the text the writer makes of it
// (what `tallowhorn-cli fmt` prints) must read back, load as a program exactly when the original
// does, and write again to the same text: formatting is a fixed point. The formatted text's
// sections are canonical: writing and reading them again gives the same sections. (The first
// write may drop what does not sound: a slide of no time, a ramp a volume curve replaces.)

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/track/graph/song_program.hpp"
#include "engine/track/multisong/track_sections.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using track::multisong::TrackDocument;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto document = TrackDocument::parse_with(input, false);
    if (!document) return 0;
    const std::string written = document->serialize();
    const auto again = TrackDocument::parse_with(written, false);
    if (!again)
        fuzz::fail("formatted text does not read back: " + again.error().message(), written);
    const std::string rewritten = again->serialize();
    if (rewritten != written) fuzz::fail("formatting formatted text changes it", written);
    const auto third = TrackDocument::parse_with(rewritten, false);
    // A NaN, which the format can hold and an infinity can make (a curve laid over an infinite
    // length), is unequal to itself: then the text's identity stands.
    const bool comparable = again->sections == again->sections;
    if (!third || (comparable && !(third->sections == again->sections)))
        fuzz::fail("formatted text reads back to other sections", written);

    const auto program = track::SongProgram::from_document(*document, std::nullopt);
    const auto reloaded = track::SongProgram::from_document(*again, std::nullopt);
    if (program.has_value() != reloaded.has_value())
        fuzz::fail("formatted text loads differently", written);
    if (!program && program.error().message() != reloaded.error().message())
        fuzz::fail("formatted text fails to load with another message", written);
    return 0;
}
