#pragma once
// The engine's fixed sample rate, the float constants of its angle arithmetic, and the saturating
// conversions of times into frame counts.

#include <cstdint>
#include <optional>

#include "common/duration.hpp"

namespace synth {

// Frames per second of every voice and layer buffer.
inline constexpr std::uint32_t sample_rate = 44100;
inline constexpr float sample_rate_f = 44100.0f;

inline constexpr float half_pi = 1.5707964f;
inline constexpr float pi = 3.1415927f;
inline constexpr float two_pi = 6.2831855f;

// A float converted to a frame count: truncated; negative and NaN give 0, too large gives the
// largest count.
std::uint64_t saturating_frames(float frames);
std::uint64_t saturating_frames(double frames);

// Seconds (32-bit float) times 44100, saturated.
std::uint64_t seconds_to_frames(float seconds);

// A duration as (whole seconds + nanoseconds / 1e9) * 44100 in double precision, saturated.
std::uint64_t duration_to_frames(common::Duration duration);

// The playing time of a frame count at 44100 frames per second, to the nanosecond below.
common::Duration frames_to_duration(std::uint64_t frames);

}  // namespace synth
