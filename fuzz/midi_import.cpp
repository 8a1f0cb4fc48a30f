// Fuzz target: any bytes given to the MIDI reader and the conversion. Neither may crash, hang or
// read out of bounds; a converted document must write out as text that reads back, and must load
// as the player loads it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/track/midi/midi_program.hpp"
#include "engine/track/midi/midi_reader.hpp"
#include "engine/track/midi/song_from_midi.hpp"

namespace {

[[noreturn]] void fail(const std::string& what, std::string_view text) {
    std::fprintf(stderr, "%s\n--- text ---\n%.*s\n--- end ---\n", what.c_str(), int(text.size()),
                 text.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto file = track::midi::read_midi(bytes);
    if (!file && file.error().message().empty()) fail("a read error without a reason", "");

    const auto converted = track::midi::song_from_midi(bytes);
    if (!converted) {
        const std::string message = converted.error().message();
        if (message.empty()) fail("an import error without a message", "");
        return 0;
    }
    if (!file) fail("converted although the reader failed: " + file.error().message(), "");
    const std::string text = converted->document.serialize();
    const auto again = track::multisong::TrackDocument::parse_with(text, false);
    if (!again) fail("written text does not read back: " + again.error().message(), text);
    // What was read back writes out as text that reads again. (Not necessarily the same text:
    // the curve of a note with many bends may move by a unit in the last place of an x on each
    // write and read, a property of the curve's text form.)
    const std::string rewritten = again->serialize();
    if (!track::multisong::TrackDocument::parse_with(rewritten, false))
        fail("rewritten text does not read back", rewritten);
    const auto program = track::midi::program_from_converted(converted->document);
    if (!program) fail("converted text does not load: " + program.error().message(), text);
    (void)program->song_length(program->entry);
    return 0;
}
