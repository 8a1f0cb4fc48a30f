#include "vocalizer/normalize.hpp"

#include <cmath>

namespace vocalizer {

void normalize(std::span<float> samples) {
    float peak = 0;
    for (const float s : samples) peak = std::fmax(peak, std::fabs(s));
    if (peak <= 0x1p-23f) return;
    const float scale = output_peak / peak;
    for (float& s : samples) s *= scale;
}

}  // namespace vocalizer
