#pragma once
// Placing a mono source in a layer's interleaved stereo buffer: the constant-power pan law and the
// mix that pulls the source straight into the buffer, growing it as the source plays.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace track::player::voices {

struct PanGains {
    float left = 0;
    float right = 0;
};

// Constant power: -1 is left only, 0 gives 0.70710677 on both sides, +1 right only. Values
// outside -1..1 are clamped; NaN counts as the centre.
PanGains pan_gains(float pan);

// A mono pull source: writes up to out.size() samples and returns how many; fewer means it ended.
template <class S>
concept MonoSource = requires(S& source, std::span<float> out) {
    { source.render(out) } -> std::convertible_to<std::size_t>;
};

// Adds left * mono[i] to the left and right * mono[i] to the right sample of frame i of the
// interleaved `stereo`, which holds at least mono.size() frames.
void add_mono(std::span<float> stereo, std::span<const float> mono, float left, float right);

namespace detail {

// Frames from `start` on that may be mixed: up to the end frame when there is one, and no frame
// whose sample index would not fit the buffer's index type.
inline std::uint64_t mixable_frames(std::uint64_t start, std::optional<std::uint64_t> end) {
    constexpr std::uint64_t last_frame = (std::numeric_limits<std::size_t>::max() - 1) / 2;
    if (start > last_frame) return 0;
    std::uint64_t limit = last_frame - start + 1;
    if (end) limit = *end > start ? std::min(limit, *end - start) : 0;
    return limit;
}

void add_block(std::vector<float>& buffer, std::uint64_t first_frame, const float* mono,
               std::size_t count, float left, float right);

}  // namespace detail

// Adds sample k of the source at frame start + k (left * s to the left sample, right * s to the
// right), growing the buffer with zeros to hold every frame it writes. Stops when the source ends
// or, with an end frame, before the first frame at or beyond it (the source is not pulled past
// it).
template <MonoSource Source>
void mix_mono_into_stereo(std::vector<float>& buffer, Source& source, std::uint64_t start,
                          float left, float right,
                          std::optional<std::uint64_t> end = std::nullopt) {
    constexpr std::size_t block = 256;
    float mono[block];
    const std::uint64_t limit = detail::mixable_frames(start, end);
    std::uint64_t done = 0;
    while (done < limit) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block, limit - done));
        const std::size_t got = source.render(std::span<float>(mono, want));
        detail::add_block(buffer, start + done, mono, got, left, right);
        done += got;
        if (got < want) break;
    }
}

// The same for samples already rendered.
void mix_mono_into_stereo(std::vector<float>& buffer, std::span<const float> source,
                          std::uint64_t start, float left, float right,
                          std::optional<std::uint64_t> end = std::nullopt);

}  // namespace track::player::voices
