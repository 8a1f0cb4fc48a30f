/*
 * Converts between times and frame counts, clamping at the ends of each range. Times in seconds
 * and durations all pass through saturating_frames(), which checks the range before the cast,
 * because casting an out-of-range float to an integer is undefined.
 */
#include "common/frame_rate.hpp"

#include <limits>

namespace common {

namespace {

constexpr std::uint64_t max_frames = std::numeric_limits<std::uint64_t>::max();

}  // namespace

std::uint64_t saturating_frames(float frames) {
    // Negated so that NaN, for which every comparison is false, also gives 0.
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
    return saturating_frames(seconds * frame_rate_f);
}

std::uint64_t seconds_to_frames(double seconds) {
    return saturating_frames(seconds * static_cast<double>(frame_rate));
}

std::uint64_t duration_to_frames(Duration duration) {
    const auto count = duration.count();
    // Split so that a long duration does not lose its nanoseconds in one large double: 1.5 s
    // becomes 1 and 500000000, then 66150 frames.
    const auto whole = count / 1'000'000'000;
    const auto nanos = count % 1'000'000'000;
    const double seconds = static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
    return seconds_to_frames(seconds);
}

double frames_to_seconds(std::uint64_t frames) {
    return static_cast<double>(frames) / static_cast<double>(frame_rate);
}

Duration frames_to_duration(std::uint64_t frames) {
    const std::uint64_t whole = frames / frame_rate;
    const std::uint64_t rest = frames % frame_rate;
    // One second below the most that fits, leaving room for the fraction added afterwards.
    constexpr auto max_whole =
        static_cast<std::uint64_t>(std::numeric_limits<Duration::rep>::max() / 1'000'000'000) - 1;
    if (whole > max_whole) return Duration::max();
    // rest is below 44100, so its product fits in 64 bits: 66150 frames leave 22050, which is
    // 500000000 ns.
    const auto nanos = static_cast<Duration::rep>(whole) * 1'000'000'000 +
                       static_cast<Duration::rep>(rest * 1'000'000'000 / frame_rate);
    return Duration(nanos);
}

}  // namespace common
