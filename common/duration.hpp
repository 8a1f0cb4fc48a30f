#pragma once
// Durations of playback time. Whole nanoseconds, like the seconds-and-nanoseconds durations the
// audio output and the mixer exchange; conversions to and from seconds are explicit.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace common {

using Duration = std::chrono::nanoseconds;

inline double to_seconds(Duration d) {
    return static_cast<double>(d.count()) / 1e9;
}

// Seconds to a duration: negative and NaN give zero, too large saturates.
inline Duration from_seconds(double seconds) {
    if (!(seconds > 0.0)) return Duration::zero();
    const double ns = seconds * 1e9;
    if (ns >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return Duration::max();
    return Duration(static_cast<std::int64_t>(ns));
}

}  // namespace common
