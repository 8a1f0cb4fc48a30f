/*
 * Evaluates six periodic shapes at a phase angle in radians and samples them into single-cycle
 * tables. A name is resolved in one lookup to a plain function pointer, and both the name test and
 * the table builder go through it, so a shape added there is known to both.
 */
#include "engine/song/waveform.hpp"

#include <cmath>

namespace waveform {

namespace {

constexpr float two_pi = 6.2831855f;

// Position within the cycle: the fractional part of theta / 2pi (negative for negative angles).
float cycle_fraction(float theta) {
    const float p = theta / two_pi;
    return p - std::trunc(p);
}

float sine(float theta) {
    return std::sin(theta);
}

}  // namespace

float hard_square(float theta) {
    return cycle_fraction(theta) < 0.5f ? 1.0f : -1.0f;
}

float soft_square(float theta) {
    const float s = std::sin(theta);
    // A full sine peak gives 1.5 / 3 = 0.5, so this square peaks at half the level of the hard
    // one.
    return 1.5f * s / (1.0f + 2.0f * std::abs(s));
}

float saw(float theta) {
    return 2.0f * cycle_fraction(theta) - 1.0f;
}

float hill(float theta) {
    // Halving the angle makes the rectified sine repeat once per 2pi: -1 at 0, 1 at pi.
    return 2.0f * std::abs(std::sin(theta / 2.0f)) - 1.0f;
}

float triangle(float theta) {
    // The three lines meet at the corners: f = 0.25 gives 1 and f = 0.75 gives -1 on either side.
    const float f = cycle_fraction(theta);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

}  // namespace waveform

namespace song {

WaveformFunction standard_waveform_function(std::string_view name) {
    if (name == "sine") return waveform::sine;
    if (name == "saw") return waveform::saw;
    if (name == "hill") return waveform::hill;
    if (name == "triangle") return waveform::triangle;
    if (name == "hard_square") return waveform::hard_square;
    if (name == "soft_square") return waveform::soft_square;
    return nullptr;
}

bool is_standard_waveform(std::string_view name) {
    return standard_waveform_function(name) != nullptr;
}

std::optional<std::vector<float>> standard_waveform(std::string_view name, std::size_t size) {
    const WaveformFunction wave = standard_waveform_function(name);
    if (wave == nullptr) return std::nullopt;
    // Size 0 gives an empty table, which is distinct from the nullopt of an unknown name.
    std::vector<float> table(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The product is rounded to float before the division.
        const float angle = static_cast<float>(i) * waveform::two_pi;
        table[i] = wave(angle / static_cast<float>(size));
    }
    return table;
}

}  // namespace song
