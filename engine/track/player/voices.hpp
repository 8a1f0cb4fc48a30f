#pragma once
// Ready-made voices for callers outside layer rendering: one-shot and held notes of a sound by
// name, one-shot samples, plain wave tones, and the tables a voice of a sound needs. Lookups go
// through the sound bank and fail as layer rendering does.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/duration.hpp"
#include "common/frame_rate.hpp"
#include "engine/song/sound.hpp"
#include "engine/synth/voice.hpp"
#include "engine/synth/voice_handle.hpp"
#include "engine/synth/wave_table.hpp"
#include "engine/system/sample_source.hpp"
#include "engine/track/player/player_error.hpp"
#include "engine/track/player/sound_bank.hpp"
#include "engine/track/player/stereo_mix.hpp"

namespace track::player::voices {

// Mono samples at 44100 Hz played from the start, as a sample source (and as a mono pull source
// for `mix_mono_into_stereo`).
class BufferSource final : public engine::system::SampleSource {
public:
    explicit BufferSource(std::vector<float> samples) : samples_(std::move(samples)) {}

    unsigned channels() const override { return 1; }
    unsigned sample_rate() const override { return common::frame_rate; }
    std::size_t fill(std::span<float> out) override;
    std::optional<common::Duration> total_duration() const override;
    std::expected<void, common::TextError> try_seek(common::Duration position) override;

    std::size_t render(std::span<float> out) { return fill(out); }
    const std::vector<float>& samples() const { return samples_; }

private:
    std::vector<float> samples_;
    std::size_t cursor_ = 0;
};

// The vibrato and tremolo tables of a sound: each the table of its wave ("sine" when unnamed)
// when its depth is above 0, else empty.
std::expected<std::pair<synth::WaveTable, synth::WaveTable>, PlayerError> lfo_tables(
    const SoundBank& bank, const song::sound::Sound& sound);

// A one-shot voice of the sound with its harmonic and LFO tables.
std::expected<synth::Voice, PlayerError> voice(const SoundBank& bank,
                                               const song::sound::Sound& sound, float frequency,
                                               common::Duration duration);

// The same as a held voice, with the handle that releases it.
std::expected<std::pair<synth::Voice, synth::VoiceHandle>, PlayerError> voice_sustained(
    const SoundBank& bank, const song::sound::Sound& sound, float frequency);

// A held voice of the named sound at `pitch` semitones from A4 (440 Hz, equal temperament).
std::expected<std::pair<synth::Voice, synth::VoiceHandle>, PlayerError> sound_sustained(
    const SoundBank& bank, std::string_view name, float pitch);

// A one-shot voice of the named sound at `pitch` semitones from A4, varied by the draws of
// `seed` as a note of a layer is. "unknown sound" also for a sound without harmonics and noise.
std::expected<synth::Voice, PlayerError> sound_oneshot(const SoundBank& bank, std::string_view name,
                                                       float pitch, common::Duration duration,
                                                       std::uint32_t seed);
// The same with the next seed of a process-wide counter.
std::expected<synth::Voice, PlayerError> sound_oneshot_varied(const SoundBank& bank,
                                                              std::string_view name, float pitch,
                                                              common::Duration duration);

// The named sampler sound's zone for `pitch` played at the equal-tempered ratio of the pitch (plus
// the detune draw) and scaled by the jitter draw. "unknown sound" for a sound without zones.
std::expected<BufferSource, PlayerError> sample_oneshot(
    const SoundBank& bank, std::string_view name, float pitch,
    const std::optional<std::filesystem::path>& base_directory, std::uint32_t seed);
std::expected<BufferSource, PlayerError> sample_oneshot_varied(
    const SoundBank& bank, std::string_view name, float pitch,
    const std::optional<std::filesystem::path>& base_directory);

// `duration` seconds of the named wave at `frequency`, with 5 ms fades at both ends.
std::expected<BufferSource, PlayerError> wave_oscillator(const SoundBank& bank,
                                                         std::string_view wave, float frequency,
                                                         float duration);

}  // namespace track::player::voices
