/*
 * Turns a pan position into two gains and adds mono samples, scaled by them, to an interleaved
 * stereo buffer. The mix bounds the frame count, add_block grows the buffer and add_mono does the
 * sums. Samples add to what is already there, so sources can overlap.
 */
#include "engine/track/player/stereo_mix.hpp"

#include <cmath>

namespace track::player::voices {

PanGains pan_gains(float pan) {
    // NaN is caught first because std::clamp would let it through.
    const float clamped = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    // pi/4 as a 32-bit float.
    const float theta = (clamped + 1.0f) * 0.7853982f;
    return {std::cos(theta), std::sin(theta)};
}

namespace detail {

void add_block(std::vector<float>& buffer, std::uint64_t first_frame, const float* mono,
               std::size_t count, float left, float right) {
    // Without this return, an empty block would still grow the buffer up to first_frame.
    if (count == 0) return;
    const auto first = static_cast<std::size_t>(first_frame);
    // Frame 100 with 256 samples needs 712 floats. The callers' mixable_frames limit keeps this
    // from overflowing.
    const std::size_t needed = 2 * (first + count);
    if (buffer.size() < needed) buffer.resize(needed, 0.0f);
    add_mono(std::span<float>(buffer).subspan(2 * first), std::span<const float>(mono, count), left,
             right);
}

}  // namespace detail

void add_mono(std::span<float> stereo, std::span<const float> mono, float left, float right) {
    float* out = stereo.data();
    for (std::size_t i = 0; i < mono.size(); ++i) {
        out[2 * i] += left * mono[i];
        out[2 * i + 1] += right * mono[i];
    }
}

void mix_mono_into_stereo(std::vector<float>& buffer, std::span<const float> source,
                          std::uint64_t start, float left, float right,
                          std::optional<std::uint64_t> end) {
    const std::uint64_t limit = detail::mixable_frames(start, end);
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), limit));
    detail::add_block(buffer, start, source.data(), count, left, right);
}

}  // namespace track::player::voices
