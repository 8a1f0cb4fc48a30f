#pragma once
// Seconds times the sample rate as a whole number of samples.

#include <cmath>
#include <cstddef>
#include <limits>

namespace vocalizer {

// The whole part of `samples`; negative and NaN give 0, too large gives the largest count.
inline std::size_t sample_count(float samples) {
    if (!(samples > 0.0f)) return 0;
    if (samples >= static_cast<float>(std::numeric_limits<std::size_t>::max()))
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(samples);
}

}  // namespace vocalizer
