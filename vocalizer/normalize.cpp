#include "vocalizer/normalize.hpp"

#include <algorithm>
#include <cmath>

namespace vocalizer {

void normalize(std::span<float> samples) {
    float peak = 0;
    // std::max keeps `peak` when a sample is NaN, as fmax would, without a library call.
    for (const float s : samples) peak = std::max(peak, std::fabs(s));
    if (peak <= 0x1p-23f) return;
    const float scale = output_peak / peak;
    for (float& s : samples) s *= scale;
}

}  // namespace vocalizer
