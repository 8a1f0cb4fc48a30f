#pragma once
// The two fixed "presence" resonances above the formants that give a voice its edge.

#include <array>

#include "vocalizer/resonator.hpp"

namespace vocalizer {

// Band-passes at 3400 x formant_scale Hz (bandwidth 200) and 4500 x formant_scale Hz (250), in
// that order.
std::array<Resonator, 2> presence_resonators(float formant_scale, float sample_rate);

// Their mix: 0.12 of the first and 0.08 of the second.
inline constexpr float presence_gain_1 = 0.12f;
inline constexpr float presence_gain_2 = 0.08f;

}  // namespace vocalizer
