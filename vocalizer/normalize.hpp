#pragma once
// Loudness normalisation of a finished phrase.

#include <span>

namespace vocalizer {

// The largest magnitude the voice's output is scaled to.
inline constexpr float output_peak = 0.9f;

// Scales the samples so that the largest magnitude becomes 0.9. Silence (a peak of 2^-23 or less)
// stays as it is.
void normalize(std::span<float> samples);

}  // namespace vocalizer
