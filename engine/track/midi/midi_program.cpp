#include "engine/track/midi/midi_program.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/text.hpp"

namespace track::midi {

std::expected<SongProgram, sectioned::ParseError> program_from_converted(
    const multisong::TrackDocument& document) {
    const std::vector<std::pair<std::string, std::string>> sources = {
        {std::string(converted_source_name), document.serialize()}};
    return SongProgram::from_sources(converted_source_name, sources);
}

bool is_midi_path(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    if (extension.empty()) return false;
    // Only the ASCII letters of "mid" and "midi" lower-case to them, so ASCII lower-casing is
    // enough here.
    const std::string lowered = common::ascii_lower(std::string_view(extension).substr(1));
    return lowered == "mid" || lowered == "midi";
}

}  // namespace track::midi
