#pragma once
// What a sink needs to play a source at another rate or speed: a variable-ratio converter of
// interleaved float frames. The ratio (output rate / input rate) may change on every read and
// takes effect at once, without a glide, so that the input position of every output frame is
// known exactly: it advances by 1 / ratio input frames per output frame, and after a reset output
// frame k at ratio 1 sits on input frame k. Input is pulled as the converter needs it. The
// platform provides the converter; whoever creates the sound system hands in its factory.

#include <cstddef>
#include <expected>
#include <memory>
#include <span>

#include "common/error.hpp"

namespace engine::system {

// Where a converter takes its input from.
class RateConverterInput {
public:
    virtual ~RateConverterInput() = default;
    // Points `data` at the next interleaved frames and returns how many there are; 0 at the end
    // of the input. The frames stay valid until the next call or a reset of the converter.
    // Called from `read`.
    virtual std::size_t supply(const float*& data) = 0;
};

class RateConverter {
public:
    virtual ~RateConverter() = default;

    // Writes up to out.size() / channels frames at `ratio` (clamped as the factory's
    // `clamp_ratio` says) and returns how many it wrote; fewer only once the input has ended and
    // the tail is out. The input position moves on by exactly written / ratio frames. Neither
    // allocates nor blocks beyond what the input does: it runs on the audio thread.
    virtual std::size_t read(double ratio, std::span<float> out) = 0;

    // Forgets buffered input and the end of input: the next read starts at input position 0
    // with silence before it (after a seek of the input, or to start again elsewhere).
    virtual void reset() = 0;
};

// Makes converters, and says what they can do. Shared by every sink of a sound system, from the
// window's thread; its methods must be safe to call from several threads.
class RateConverterFactory {
public:
    virtual ~RateConverterFactory() = default;

    // A converter of `channels` interleaved channels pulling from `input`, which must outlive it.
    // Allocates; not for the audio thread.
    virtual std::expected<std::unique_ptr<RateConverter>, common::TextError> create(
        unsigned channels, RateConverterInput& input) const = 0;

    // The lowest ratio a converter plays; lower requests are raised to it.
    virtual double min_ratio() const = 0;
    // The ratio `read` uses for a requested one (NaN gives the lowest).
    virtual double clamp_ratio(double ratio) const = 0;
    // How far (in input frames) the filter reaches on either side of an output frame's input
    // position at `ratio`: input beyond this distance does not change that frame.
    virtual double reach(double ratio) const = 0;
};

}  // namespace engine::system
