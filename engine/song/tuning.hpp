#pragma once
// A repeating scale and the rule that turns a pitch in steps into a frequency.

#include <cstddef>
#include <vector>

namespace song {

// Frequency ratios of one period's steps relative to step 0, repeating every `period`.
// The default is twelve equal steps to the octave.
struct Tuning {
    std::vector<float> ratios = equal_ratios(12);
    float period = 2;

    // The given ratios divided by the first (by 1 when the first is 0, infinite or NaN); [1] for
    // no ratios.
    static Tuning from_ratios(float period, std::vector<float> ratios);
    // `count` equal steps to the octave (at least one).
    static Tuning equal(std::size_t count);
    // 2^(i/n) for i = 0..n-1, n = max(count, 1).
    static std::vector<float> equal_ratios(std::size_t count);

    // Frequency ratio of a step; fractional steps interpolate geometrically, also across the
    // period. 0 where that has no finite value (next to a ratio of 0 or below, a period of 0).
    float ratio(float step) const;

    bool operator==(const Tuning&) const = default;
};

// `root` * `tuning.ratio(pitch)`, in Hz.
float pitch_to_frequency_in(const Tuning& tuning, float pitch, float root);

}  // namespace song
