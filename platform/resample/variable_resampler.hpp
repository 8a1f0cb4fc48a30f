#pragma once
// Variable-ratio resampling of interleaved float audio through libsamplerate. The ratio (output
// rate / input rate) may change on every read and takes effect at once, without a glide, so that
// the input position of every output frame is known exactly: it advances by 1 / ratio input
// frames per output frame, and after a reset output frame k at ratio 1 sits on input frame k.
// Input is pulled through a ResamplerInput as the converter needs it.

#include <cstddef>
#include <expected>
#include <memory>
#include <span>

#include "common/error.hpp"

namespace platform::resample {

class ResamplerInput {
public:
    virtual ~ResamplerInput() = default;
    // Points `data` at the next interleaved frames and returns how many there are; 0 at the end
    // of the input. The frames stay valid until the next call or a reset of the resampler.
    // Called from `read`.
    virtual std::size_t supply(const float*& data) = 0;
};

class VariableResampler {
public:
    static constexpr double min_ratio = 1.0 / 256.0;
    static constexpr double max_ratio = 256.0;

    // Allocates the converter (sinc, medium quality). `input` must outlive the resampler.
    static std::expected<VariableResampler, common::TextError> create(unsigned channels,
                                                                      ResamplerInput& input);

    // How far (in input frames) the filter reaches on either side of an output frame's input
    // position at `ratio`: input beyond this distance does not change that frame. Wider below
    // ratio 1, where the filter's pass band narrows.
    static double reach(double ratio);

    VariableResampler(VariableResampler&& other) noexcept;
    VariableResampler& operator=(VariableResampler&& other) noexcept;
    ~VariableResampler();

    // Writes up to out.size() / channels frames at `ratio` (clamped to [min_ratio, max_ratio],
    // NaN as min_ratio) and returns how many it wrote; fewer only once the input has ended and
    // the tail is out. The input position moves on by exactly written / ratio frames. Neither
    // allocates nor blocks beyond what the input does.
    std::size_t read(double ratio, std::span<float> out);

    // Forgets buffered input and the end of input: the next read starts at input position 0
    // with silence before it (after a seek of the input, or to start again elsewhere).
    void reset();

    // The ratio `read` uses for a requested one.
    static double clamp_ratio(double ratio);

private:
    struct State;
    explicit VariableResampler(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform::resample
