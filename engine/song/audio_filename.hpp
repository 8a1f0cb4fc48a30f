#pragma once
// Recognising the audio files that a sampler plays and that a note line may not name.

#include <string_view>

namespace song {

// True when the text after the last "." is, ignoring ASCII case, "wav", "mp3", "ogg" or "flac";
// false when there is no ".".
bool is_audio_filename(std::string_view name);

}  // namespace song
