#pragma once
// The audio file formats the renderer writes, chosen by the output's extension.

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::encode {

enum class AudioFormat {
    wav,   // 32-bit float
    flac,  // 24-bit
    ogg,   // Vorbis
    opus,  // Opus in Ogg, always at 48 kHz
    mp3,   // MPEG layer III
};

// The format `path`'s extension names, in any letter case (".WAV" as ".wav"); none for any
// other extension or none at all.
std::optional<AudioFormat> format_of_path(const std::filesystem::path& path);

// The extensions of every format, for messages: ".wav, .flac, .ogg, .opus, .mp3".
std::string_view format_list();

// The format's own extension, in lower case with its dot.
std::string_view extension(AudioFormat format);

// The rate a file of `format` is written at for audio rendered at `rate`: Opus knows only 8, 12,
// 16, 24 and 48 kHz, so audio at any other rate is written at 48 kHz.
unsigned file_rate(AudioFormat format, unsigned rate);

}  // namespace platform::encode
