/*
 * Judges a name by the text after its last dot, ignoring ASCII case: "take.1.WAV" passes, a bare
 * "wav" does not.
 */
#include "engine/song/audio_filename.hpp"

#include <string>

#include "common/text.hpp"

namespace song {

bool is_audio_filename(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string extension = common::ascii_lower(name.substr(dot + 1));
    return extension == "wav" || extension == "mp3" || extension == "ogg" || extension == "flac";
}

}  // namespace song
