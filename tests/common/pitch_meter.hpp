#pragma once
// The pitch of a stretch of samples as a listener's tuner reads it: whole cycles between the first
// and the last rising zero crossing (each placed between its two samples), over the time between
// them. Exact to a small fraction of a cent over half a second of a clean tone.

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

namespace test_pitch {

// Hz, or none when the stretch holds fewer than two rising crossings. `level` moves the crossing
// off 0, for stepped waves whose 0 is a flat step of its own.
inline std::optional<double> frequency(std::span<const float> samples, double rate = 44100.0,
                                       double level = 0.0) {
    std::optional<double> first;
    double last = 0;
    std::size_t cycles = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double a = samples[i - 1] - level;
        const double b = samples[i] - level;
        if (!(a < 0.0 && b >= 0.0)) continue;
        const double at = static_cast<double>(i - 1) + a / (a - b);
        if (first) {
            ++cycles;
        } else {
            first = at;
        }
        last = at;
    }
    if (!first || cycles == 0) return std::nullopt;
    return static_cast<double>(cycles) * rate / (last - *first);
}

// How far `measured` lies from `wanted`, in cents.
inline double cents(double measured, double wanted) {
    return 1200.0 * std::log2(measured / wanted);
}

}  // namespace test_pitch
