#pragma once
// Variable-ratio resampling of interleaved float audio through libsamplerate (sinc, medium
// quality): the sound system's rate converter. The ratio (output rate / input rate) may change
// on every read and takes effect at once, without a glide; see engine/system/rate_converter.hpp
// for the whole contract.

#include <cstddef>
#include <expected>
#include <memory>
#include <span>

#include "common/error.hpp"
#include "engine/system/rate_converter.hpp"

namespace platform::resample {

class VariableResampler final : public engine::system::RateConverter {
public:
    static constexpr double min_ratio = 1.0 / 256.0;
    static constexpr double max_ratio = 256.0;

    // Allocates the converter. `input` must outlive the resampler.
    static std::expected<VariableResampler, common::TextError> create(
        unsigned channels, engine::system::RateConverterInput& input);

    // How far (in input frames) the filter reaches on either side of an output frame's input
    // position at `ratio`: input beyond this distance does not change that frame. Wider below
    // ratio 1, where the filter's pass band narrows.
    static double reach(double ratio);

    VariableResampler(VariableResampler&& other) noexcept;
    VariableResampler& operator=(VariableResampler&& other) noexcept;
    ~VariableResampler() override;

    // Writes up to out.size() / channels frames at `ratio` (clamped to [min_ratio, max_ratio],
    // NaN as min_ratio) and returns how many it wrote; fewer only once the input has ended and
    // the tail is out. The input position moves on by exactly written / ratio frames. Neither
    // allocates nor blocks beyond what the input does.
    std::size_t read(double ratio, std::span<float> out) override;

    // Forgets buffered input and the end of input: the next read starts at input position 0
    // with silence before it (after a seek of the input, or to start again elsewhere).
    void reset() override;

    // The ratio `read` uses for a requested one.
    static double clamp_ratio(double ratio);

private:
    struct State;
    explicit VariableResampler(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The factory of VariableResamplers that the sound system's sinks convert with:
//     engine::system::SoundSystem sound(opener, platform::resample::converters());
std::shared_ptr<const engine::system::RateConverterFactory> converters();

}  // namespace platform::resample
