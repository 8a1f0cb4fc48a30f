#pragma once
// Spectrum measurements for the voice tests: the amplitude of one frequency in a stretch of
// samples, and the frequency where a formant peaks, found from the harmonics of a sung tone
// divided by those of its source so that the source's own slope does not pull the peak.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace vocalizer_test {

// Amplitude of `frequency` in samples[from, from + count) under a Hann window. The phasors turn
// by multiplication, which is exact enough in double precision for these lengths.
inline double amplitude(std::span<const float> samples, std::size_t from, std::size_t count,
                        double frequency, double rate) {
    const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi * frequency / rate);
    const std::complex<double> window_turn =
        std::polar(1.0, 2 * std::numbers::pi / static_cast<double>(count - 1));
    std::complex<double> phasor = 1;
    std::complex<double> window = 1;
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += (0.5 - 0.5 * window.real()) * samples[from + i] * phasor;
        phasor *= turn;
        window *= window_turn;
    }
    return std::abs(sum);
}

// The frequency near `expected` (within 25 %) where the tone's harmonics of `f0`, divided by
// the source's, are largest, refined by a parabola through the log amplitudes of the largest
// and its two neighbours.
inline double formant_peak(std::span<const float> tone, std::span<const float> source, double f0,
                           double expected, std::size_t from, std::size_t count, double rate) {
    const int first = static_cast<int>(std::ceil(0.75 * expected / f0));
    const int last = static_cast<int>(std::floor(1.25 * expected / f0));
    std::vector<double> gain;
    for (int k = first - 1; k <= last + 1; ++k) {
        const double f = k * f0;
        gain.push_back(amplitude(tone, from, count, f, rate) /
                       amplitude(source, from, count, f, rate));
    }
    std::size_t best = 1;
    for (std::size_t i = 1; i + 1 < gain.size(); ++i)
        if (gain[i] > gain[best]) best = i;
    const double a = std::log(gain[best - 1]);
    const double b = std::log(gain[best]);
    const double c = std::log(gain[best + 1]);
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return (first - 1 + static_cast<double>(best) + shift) * f0;
}

}  // namespace vocalizer_test
