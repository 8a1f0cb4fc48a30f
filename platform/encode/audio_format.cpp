/*
 * Maps output paths to formats and back through one table of extensions, and picks the rate at
 * which a format is stored.
 */
#include "platform/encode/audio_format.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace platform::encode {
namespace {

struct Named {
    AudioFormat format;
    std::string_view extension;
};

constexpr std::array<Named, 5> formats = {{
    {AudioFormat::wav, ".wav"},
    {AudioFormat::flac, ".flac"},
    {AudioFormat::ogg, ".ogg"},
    {AudioFormat::opus, ".opus"},
    {AudioFormat::mp3, ".mp3"},
}};

}  // namespace

std::optional<AudioFormat> format_of_path(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Folds ASCII letters only, independent of the locale; other bytes stay as they are.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (const Named& named : formats)
        if (named.extension == ext) return named.format;
    return std::nullopt;
}

// This text is separate from the table, so a new format has to be added to both.
std::string_view format_list() {
    return ".wav, .flac, .ogg, .opus, .mp3";
}

std::string_view extension(AudioFormat format) {
    for (const Named& named : formats)
        if (named.format == format) return named.extension;
    return {};
}

unsigned file_rate(AudioFormat format, unsigned rate) {
    if (format != AudioFormat::opus) return rate;
    for (const unsigned allowed : {8000u, 12000u, 16000u, 24000u, 48000u})
        if (rate == allowed) return rate;
    // For Opus, 44100 and 96000 both give 48000, while 16000 has already been returned unchanged.
    return 48000;
}

}  // namespace platform::encode
