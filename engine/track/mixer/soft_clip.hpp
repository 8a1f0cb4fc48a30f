#pragma once
// The output's soft clip: unchanged up to 0.8, then a tanh knee that approaches 1.0 (infinity
// gives 1.0). NaN, which a document may write, becomes silence: no device or file should get it.

#include <cmath>

namespace track::mixer {

// Width of the knee: 1 - 0.8 in 32-bit arithmetic.
inline constexpr float soft_clip_knee_width = 0.19999999f;

inline float soft_clip(float x) {
    const float magnitude = std::fabs(x);
    if (magnitude <= 0.8f) return x;
    if (!(magnitude > 0.8f)) return 0.0f;  // NaN
    const float shaped =
        0.8f + soft_clip_knee_width * std::tanh((magnitude - 0.8f) / soft_clip_knee_width);
    return std::copysign(shaped, x);
}

}  // namespace track::mixer
