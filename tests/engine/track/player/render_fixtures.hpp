#pragma once
// Shared pieces of the rendering tests: a document parsed from text with its bank, a bank filled
// by hand (both loading sample files from memory unless told otherwise), and a small WAV writer
// for sample files on disk.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/track/graph/song_program.hpp"
#include "engine/track/player/document_bank.hpp"
#include "engine/track/player/sound_bank.hpp"
#include "tests/engine/track/player/memory_samples.hpp"

namespace player_test {

// A program parsed from one in-memory document, with a bank over it.
struct Loaded {
    std::unique_ptr<track::SongProgram> program;
    std::shared_ptr<const engine::system::SampleLoader> samples;
    std::unique_ptr<track::player::DocumentBank> bank;

    const song::note::Layer& layer(std::string_view name) const {
        const song::note::Layer* found = bank->layer(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
};

// Sample files come from `samples`: none by default.
inline Loaded load(const std::string& text,
                   std::shared_ptr<const engine::system::SampleLoader> samples =
                       std::make_shared<const MemorySamples>()) {
    const std::vector<std::pair<std::string, std::string>> sources = {{"test.track", text}};
    auto program = track::SongProgram::from_sources("test.track", sources);
    EXPECT_TRUE(program.has_value()) << (program ? "" : program.error().message());
    Loaded loaded;
    loaded.program = std::make_unique<track::SongProgram>(std::move(*program));
    loaded.samples = std::move(samples);
    loaded.bank = std::make_unique<track::player::DocumentBank>(loaded.program->document.sections,
                                                                *loaded.samples);
    return loaded;
}

// A bank filled directly.
struct MapBank final : track::player::SoundBank {
    std::map<std::string, song::sound::Sound, std::less<>> sounds;
    std::map<std::string, std::vector<song::WavePoint>, std::less<>> waves;
    std::map<std::string, song::note::Layer, std::less<>> layers;
    std::map<std::string, std::vector<song::note::Note>, std::less<>> motifs;
    std::map<std::string, song::Tuning, std::less<>> tunings;
    std::map<std::string, track::multisong::ReverbPreset, std::less<>> reverbs;
    MemorySamples samples;

    template <class M>
    static const typename M::mapped_type* find(const M& map, std::string_view name) {
        auto it = map.find(name);
        return it == map.end() ? nullptr : &it->second;
    }
    const song::sound::Sound* sound(std::string_view n) const override { return find(sounds, n); }
    const std::vector<song::WavePoint>* wave(std::string_view n) const override {
        return find(waves, n);
    }
    const song::note::Layer* layer(std::string_view n) const override { return find(layers, n); }
    const std::vector<song::note::Note>* motif(std::string_view n) const override {
        return find(motifs, n);
    }
    const song::Tuning* tuning(std::string_view n) const override { return find(tunings, n); }
    const track::multisong::ReverbPreset* reverb_preset(std::string_view n) const override {
        return find(reverbs, n);
    }
    const engine::system::SampleLoader& sample_loader() const override { return samples; }
};

// A plain note of `duration` beats.
inline song::note::Note note(std::string sound, float start, float pitch, float duration) {
    song::note::Note n;
    n.sound = std::move(sound);
    n.start = start;
    n.pitch = pitch;
    n.last_segment = song::note::NoteSegment::hold(duration);
    return n;
}

// Writes a mono 16-bit PCM WAV file at `rate` frames per second.
inline void write_wav(const std::filesystem::path& path, const std::vector<float>& samples,
                      std::uint32_t rate = 44100) {
    std::string bytes;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xff));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    bytes += "RIFF";
    u32(36 + data_bytes);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(data_bytes);
    for (const float s : samples)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0f))));
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

// The frames of an interleaved stereo buffer.
inline std::size_t frames(const std::vector<float>& buffer) {
    return buffer.size() / 2;
}

// Largest magnitude of a buffer's samples in [first, last) frames.
inline float peak(const std::vector<float>& buffer, std::size_t first = 0,
                  std::size_t last = SIZE_MAX) {
    float p = 0;
    for (std::size_t i = 2 * first; i < buffer.size() && i < 2 * last; ++i)
        p = std::max(p, std::fabs(buffer[i]));
    return p;
}

}  // namespace player_test
