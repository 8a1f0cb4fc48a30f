#pragma once
// The wave-table read written out step by step, with the library remainder and no shortcuts: the
// reference the synthesiser's fast reads must match to the bit.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/synth/angles.hpp"
#include "engine/synth/wave_table.hpp"

namespace synth_test {

inline float literal_table_sample(const synth::WaveTable& table, float phase) {
    using synth::two_pi;
    const std::size_t n = table.size();
    if (n == 0) return 0.0f;
    float p = std::fmod(phase, two_pi);
    if (p < 0.0f) p += two_pi;
    const float x = static_cast<float>(n) * p / two_pi;
    std::size_t i = 0;
    if (x >= static_cast<float>(n)) {
        i = n;
    } else if (x > 0.0f) {
        i = static_cast<std::size_t>(x);
    }
    i = std::min(i, n - 1);
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    return std::fma(table[j] - table[i], x - static_cast<float>(i), table[i]);
}

}  // namespace synth_test
