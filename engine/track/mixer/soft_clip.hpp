#pragma once
// The output's soft clip: unchanged up to 0.8, then a tanh knee that approaches 1.0.

#include <cmath>

namespace track::mixer {

// Width of the knee: 1 - 0.8 in 32-bit arithmetic.
inline constexpr float soft_clip_knee_width = 0.19999999f;

inline float soft_clip(float x) {
    const float magnitude = std::fabs(x);
    if (!(magnitude > 0.8f)) return x;  // also keeps NaN as it is
    const float shaped =
        0.8f + soft_clip_knee_width * std::tanh((magnitude - 0.8f) / soft_clip_knee_width);
    return std::copysign(shaped, x);
}

}  // namespace track::mixer
