#pragma once
// One-ratio resampling of a whole stream of interleaved float audio through libsamplerate at its
// best quality: for writing a file at a rate other than the one it was rendered at. Slower than
// the sound system's converter and meant for offline use.

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "common/error.hpp"

namespace platform::resample {

class FixedResampler {
public:
    // A converter from `from_rate` to `to_rate` (both above 0, within libsamplerate's ratio
    // range of 1/256 to 256) for `channels` interleaved channels.
    static std::expected<FixedResampler, common::TextError> create(unsigned channels,
                                                                   unsigned from_rate,
                                                                   unsigned to_rate);

    FixedResampler(FixedResampler&& other) noexcept;
    FixedResampler& operator=(FixedResampler&& other) noexcept;
    ~FixedResampler();

    // Converts `in` (whole frames) and appends what comes out to `out`. With `last` the input
    // ends here and the filter's tail is flushed too: over the whole stream the output then has
    // the input's length times the ratio, rounded. Nothing may follow a call with `last`.
    std::expected<void, common::TextError> convert(std::span<const float> in, bool last,
                                                   std::vector<float>& out);

private:
    struct State;
    explicit FixedResampler(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform::resample
