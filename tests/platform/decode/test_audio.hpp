#pragma once
// Test fixtures for audio: a private temporary folder, WAV writing, conversion of files with
// Debian's ffmpeg, test tones and a frequency estimate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace test_audio {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "th-audio-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void put(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// 16-bit PCM WAV. Samples are interleaved, in -1..1; each is stored as round(x * 32767).
inline void write_wav16(const std::filesystem::path& path, std::span<const float> samples,
                        unsigned channels, unsigned rate) {
    std::ofstream out(path, std::ios::binary);
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put(out, 36 + data_bytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);  // PCM
    put(out, channels, 2);
    put(out, rate, 4);
    put(out, rate * channels * 2, 4);
    put(out, channels * 2, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, data_bytes, 4);
    for (float x : samples) {
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767));
        put(out, static_cast<std::uint16_t>(v), 2);
    }
}

// What a 16-bit sample written by write_wav16 decodes to.
inline float wav16_value(float x) {
    return static_cast<float>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767)) / 32768.0f;
}

// Converts with ffmpeg; the output format follows the extension. Fails the test on error.
inline void ffmpeg_convert(const std::filesystem::path& in, const std::filesystem::path& out,
                           const std::string& options = "") {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" +
                                in.string() + "' " + options + " '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Interleaved sine of `frames` frames; every channel carries the same tone.
inline std::vector<float> sine(std::size_t frames, unsigned channels, unsigned rate, double hz,
                               float amplitude = 0.5f) {
    std::vector<float> out(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        const auto x = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(f) / rate));
        for (unsigned c = 0; c < channels; ++c) out[f * channels + c] = x;
    }
    return out;
}

// One channel of interleaved samples.
inline std::vector<float> channel(std::span<const float> samples, unsigned channels, unsigned c) {
    std::vector<float> out;
    for (std::size_t i = c; i < samples.size(); i += channels) out.push_back(samples[i]);
    return out;
}

// Frequency of a steady tone from its rising zero crossings (first to last). A crossing counts
// only after the signal has been clearly negative, so low noise (codec padding) adds none.
inline double tone_frequency(std::span<const float> mono, unsigned rate) {
    float peak = 0.0f;
    for (float x : mono) peak = std::max(peak, std::abs(x));
    const float threshold = 0.1f * peak;
    std::ptrdiff_t first = -1, last = -1;
    int crossings = 0;
    bool armed = false;
    for (std::size_t i = 1; i < mono.size(); ++i) {
        if (mono[i] < -threshold) armed = true;
        if (armed && mono[i - 1] < 0.0f && mono[i] >= 0.0f) {
            armed = false;
            if (first < 0) first = static_cast<std::ptrdiff_t>(i);
            last = static_cast<std::ptrdiff_t>(i);
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

}  // namespace test_audio
