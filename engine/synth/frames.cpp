/*
 * Converts seconds and durations to frame counts and back, clamping at the ends of the range
 * instead of overflowing. The way to frames ends in one saturating cast, while the way back stays
 * in integers.
 */
#include "engine/synth/frames.hpp"

#include <limits>

namespace synth {

namespace {

constexpr std::uint64_t max_frames = std::numeric_limits<std::uint64_t>::max();

}  // namespace

std::uint64_t saturating_frames(float frames) {
    // Written as a negation so that NaN is caught too; casting it to an integer would be
    // undefined.
    if (!(frames > 0.0f)) return 0;
    // 2^64 is the first float beyond the range.
    if (frames >= 18446744073709551616.0f) return max_frames;
    return static_cast<std::uint64_t>(frames);
}

std::uint64_t saturating_frames(double frames) {
    if (!(frames > 0.0)) return 0;
    if (frames >= 18446744073709551616.0) return max_frames;
    return static_cast<std::uint64_t>(frames);
}

std::uint64_t seconds_to_frames(float seconds) {
    return saturating_frames(seconds * sample_rate_f);
}

std::uint64_t duration_to_frames(common::Duration duration) {
    const auto count = duration.count();
    const auto whole = count / 1'000'000'000;
    const auto nanos = count % 1'000'000'000;
    // Splitting off whole seconds first keeps the nanoseconds of long durations from being rounded
    // away in the double.
    const double seconds = static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
    return saturating_frames(seconds * static_cast<double>(sample_rate));
}

common::Duration frames_to_duration(std::uint64_t frames) {
    const std::uint64_t whole = frames / sample_rate;
    const std::uint64_t rest = frames % sample_rate;
    // The one second held back leaves room for the nanoseconds of the remainder in the sum.
    constexpr auto max_whole =
        static_cast<std::uint64_t>(std::numeric_limits<common::Duration::rep>::max() /
                                   1'000'000'000) -
        1;
    if (whole > max_whole) return common::Duration::max();
    const auto nanos = static_cast<common::Duration::rep>(whole) * 1'000'000'000 +
                       static_cast<common::Duration::rep>(rest * 1'000'000'000 / sample_rate);
    return common::Duration(nanos);
}

}  // namespace synth
