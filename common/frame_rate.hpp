#pragma once
// The one frame rate of all audio inside the engine (voices, layer buffers, samples, sung
// phrases, the mixer and what the command line writes), and the saturating conversions between
// times and frame counts at that rate.

#include <cstdint>

#include "common/duration.hpp"

namespace common {

// Frames per second.
inline constexpr unsigned frame_rate = 44100;
// The same for single-precision arithmetic (exact: 44100 is a float).
inline constexpr float frame_rate_f = static_cast<float>(frame_rate);

// A frame count from a float: truncated; negative and NaN give 0, too large gives the largest
// count.
std::uint64_t saturating_frames(float frames);
std::uint64_t saturating_frames(double frames);

// Seconds times the frame rate, saturated: in single precision for a float, in double precision
// for a double.
std::uint64_t seconds_to_frames(float seconds);
std::uint64_t seconds_to_frames(double seconds);

// A duration as (whole seconds + nanoseconds / 1e9) * frame rate in double precision, saturated.
std::uint64_t duration_to_frames(Duration duration);

// The playing time of a frame count, in seconds.
double frames_to_seconds(std::uint64_t frames);

// The playing time of a frame count, to the nanosecond below; the largest duration when it does
// not fit.
Duration frames_to_duration(std::uint64_t frames);

}  // namespace common
