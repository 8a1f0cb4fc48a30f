#pragma once
// A sung phrase as a playable mono stream at 44100 Hz, and the one-note phrase behind it.

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "common/frame_rate.hpp"
#include "engine/song/sound.hpp"
#include "engine/system/sample_source.hpp"
#include "engine/track/player/player_error.hpp"

namespace track::speech {

class SungClip final : public engine::system::SampleSource {
public:
    explicit SungClip(std::vector<float> samples) : samples_(std::move(samples)) {}

    unsigned channels() const override { return 1; }
    unsigned sample_rate() const override { return common::frame_rate; }
    // Copies the samples from the read position on; fewer than asked at the end.
    std::size_t fill(std::span<float> out) override;
    // The sample count over the frame rate, in seconds.
    std::optional<common::Duration> total_duration() const override;
    // To the sample at that time (whole samples below), or the end when past it.
    std::expected<void, common::TextError> try_seek(common::Duration position) override;

    std::span<const float> samples() const { return samples_; }

private:
    std::vector<float> samples_;
    std::size_t position_ = 0;
};

// One note of `duration` seconds at 440 x 2^(semitones / 12) Hz, the text's leading apostrophes
// removed, sung as a one-note phrase of the voice sound (`render_phrase`).
std::expected<SungClip, player::PlayerError> sing_note(std::string_view sound_name,
                                                       const song::sound::Sound& sound,
                                                       std::string_view text, float semitones,
                                                       float duration);

}  // namespace track::speech
