#pragma once
// Single-cycle oscillator tables and their interpolating read. A table holds one cycle; entry 0 is
// phase 0 and the table wraps.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/synth/angles.hpp"

namespace synth {

// The length of every table the renderer builds.
inline constexpr std::size_t table_size = 256;

using WaveTable = std::vector<float>;
using WaveTables = std::vector<WaveTable>;
// Harmonic tables built once per sound and shared, read-only, by all notes of that sound.
using SharedWaveTables = std::shared_ptr<const WaveTables>;

// A pulse of width `duty`: entry i is +1 when i / size < duty, else -1.
WaveTable pulse_table(float duty, std::size_t size = table_size);

// std::fmod(phase, 2pi) with the same bits, without the library's long division for the large
// phases an oscillator reaches.
inline float wrap_two_pi(float phase) noexcept {
    // Exact below 2^30: the quotient then has at most 28 bits, so q * 2pi is exact in double and
    // the remainder, a multiple of 2^-21 smaller than 4pi, is exact in double and in float.
    if (!(std::fabs(phase) < 1073741824.0f)) return std::fmod(phase, two_pi);
    constexpr double period = two_pi;
    constexpr double inverse = 1.0 / period;
    const double x = phase;
    // The product may be one off the true quotient near a whole number; the checks below fix it.
    const double q = std::trunc(x * inverse);
    double r = x - q * period;
    if (phase >= 0.0f) {
        if (r < 0.0) {
            r += period;
        } else if (r >= period) {
            r -= period;
        }
    } else {
        if (r > 0.0) {
            r -= period;
        } else if (r <= -period) {
            r += period;
        }
    }
    if (r == 0.0) return std::copysign(0.0f, phase);
    return static_cast<float>(r);
}

// The table read at a phase in radians, interpolated linearly between neighbouring entries (the
// last entry's neighbour is entry 0); 0 for an empty table.
inline float table_sample(const float* table, std::size_t n, float phase) noexcept {
    if (n == 0) return 0.0f;
    float p = wrap_two_pi(phase);
    if (p < 0.0f) p += two_pi;
    const float x = static_cast<float>(n) * p / two_pi;
    std::size_t i = 0;
    if (x > 0.0f) i = x < static_cast<float>(n) ? static_cast<std::size_t>(x) : n - 1;
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    return std::fma(table[j] - table[i], x - static_cast<float>(i), table[i]);
}

inline float table_sample(std::span<const float> table, float phase) noexcept {
    return table_sample(table.data(), table.size(), phase);
}

}  // namespace synth
