#pragma once
// The built-in waveforms: five shaped oscillators of a phase angle (radians) besides the sine,
// and single-cycle tables of the six by name.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace waveform {

// Each takes the phase angle in radians and returns a value in -1..1. With p = theta / 2pi and
// f = p - trunc(p):
float hard_square(float theta);  // +1 for f < 0.5, else -1
float soft_square(float theta);  // 1.5 sin / (1 + 2 |sin|)
float saw(float theta);          // 2f - 1
float hill(float theta);         // 2 |sin(theta / 2)| - 1
float triangle(float theta);     // rises 0..1, falls to -1, rises to 0

}  // namespace waveform

namespace song {

// The oscillator of one of the six built-in names "sine", "saw", "hill", "triangle",
// "hard_square" and "soft_square"; null for any other name.
using WaveformFunction = float (*)(float);
WaveformFunction standard_waveform_function(std::string_view name);

bool is_standard_waveform(std::string_view name);

// One cycle of a built-in waveform in `size` entries, entry i at the angle i * 2pi / size; none
// for a name that is not built in.
std::optional<std::vector<float>> standard_waveform(std::string_view name, std::size_t size);

}  // namespace song
