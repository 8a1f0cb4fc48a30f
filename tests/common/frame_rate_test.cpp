/*
 * Checks the conversions between playing time and frame counts at 44100 frames per second, in both
 * directions. Tables feed seconds in single and double precision through the forward conversion
 * and cover truncation, negative and NaN input, and saturation at the largest 64-bit count.
 * Durations are converted both ways and compared exactly. The last test sends whole seconds out
 * and back and expects the same frame count again.
 */
#include "common/frame_rate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::uint64_t max_frames = std::numeric_limits<std::uint64_t>::max();

TEST(Frames, SecondsSaturate) {
    struct Case {
        float seconds;
        std::uint64_t frames;
    };
    // Negative and NaN input must give 0 and oversized input the maximum, because a plain cast of
    // such a float to an unsigned integer is undefined behaviour.
    const Case cases[] = {
        {0.0f, 0},
        {1.0f, 44100},
        {0.015f, 661},  // 0.015f * 44100 rounds to 661.49994
        {0.25f, 11025},
        {-1.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), max_frames},
        {1e30f, max_frames},
        {1e-9f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(common::seconds_to_frames(c.seconds), c.frames) << c.seconds;
}

TEST(Frames, DoubleSecondsKeepTheirPrecision) {
    struct Case {
        double seconds;
        std::uint64_t frames;
    };
    const Case cases[] = {
        {0.0, 0},
        {2.5, 110250},
        {0.015, 661},  // 661.4999..., truncated
        // A hair more than one frame's time is one frame.
        {1.0 / 44100.0 + 1e-12, 1},
        {100000.0, 4'410'000'000},  // beyond 32 bits
        {-0.5, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), max_frames},
        {1e300, max_frames},
    };
    for (const Case& c : cases)
        EXPECT_EQ(common::seconds_to_frames(c.seconds), c.frames) << c.seconds;
}

TEST(Frames, DurationsAreConvertedInDoublePrecision) {
    using std::chrono::milliseconds;
    using std::chrono::nanoseconds;
    EXPECT_EQ(common::duration_to_frames(milliseconds(500)), 22050u);
    EXPECT_EQ(common::duration_to_frames(std::chrono::seconds(2) + nanoseconds(1)), 88200u);
    // 3 s are 132300 frames and the other 22676 ns make 1.00001 more. That margin is finer than
    // the steps of a float near 3 s, so the sum must stay in double precision.
    EXPECT_EQ(common::duration_to_frames(nanoseconds(3'000'022'676)), 132'301u);
    EXPECT_EQ(common::duration_to_frames(nanoseconds(-5)), 0u);
    // 2^63 - 1 nanoseconds are about 9223372036.85 s, which makes 406750706825295.6 frames, cut to
    // a whole number.
    EXPECT_EQ(common::duration_to_frames(common::Duration::max()), 406750706825295u);
}

TEST(Frames, FramesBackToPlayingTime) {
    EXPECT_EQ(common::frames_to_duration(0), common::Duration::zero());
    EXPECT_EQ(common::frames_to_duration(44100), std::chrono::seconds(1));
    EXPECT_EQ(common::frames_to_duration(66150), std::chrono::milliseconds(1500));
    // One frame lasts 22675.74 ns; the fraction is dropped, not rounded up.
    EXPECT_EQ(common::frames_to_duration(1), std::chrono::nanoseconds(22675));
    // This many frames would last about 4.2e23 ns, far beyond 64 bits, so the result stops at the
    // longest duration instead of wrapping.
    EXPECT_EQ(common::frames_to_duration(max_frames), common::Duration::max());

    EXPECT_EQ(common::frames_to_seconds(0), 0.0);
    EXPECT_EQ(common::frames_to_seconds(44100), 1.0);
    EXPECT_EQ(common::frames_to_seconds(22050), 0.5);
    EXPECT_EQ(common::frames_to_seconds(1), 1.0 / 44100.0);
    EXPECT_EQ(common::frames_to_seconds(4'410'000'000), 100000.0);
}

TEST(Frames, WholeSecondsGoThereAndBack) {
    // Whole seconds are whole nanoseconds, so no fraction is lost on the way. The year at the end
    // makes 1390737600000 frames, well beyond 32 bits.
    for (const std::uint64_t seconds : {0ull, 1ull, 3ull, 3600ull, 86400ull * 365}) {
        const std::uint64_t frames = seconds * common::frame_rate;
        EXPECT_EQ(common::duration_to_frames(common::frames_to_duration(frames)), frames)
            << seconds;
        EXPECT_EQ(common::seconds_to_frames(common::frames_to_seconds(frames)), frames) << seconds;
    }
}

}  // namespace
