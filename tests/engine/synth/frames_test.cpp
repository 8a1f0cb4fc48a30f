/*
 * Pins the conversions between seconds, durations and frame counts at 44100 frames a second.
 * Fractions of a frame are dropped, negative times and NaN give 0, and values too large for the
 * target type stop at its maximum.
 */
#include "engine/synth/frames.hpp"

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
        EXPECT_EQ(synth::seconds_to_frames(c.seconds), c.frames) << c.seconds;
}

TEST(Frames, DurationsAreConvertedInDoublePrecision) {
    using std::chrono::milliseconds;
    using std::chrono::nanoseconds;
    EXPECT_EQ(synth::duration_to_frames(milliseconds(500)), 22050u);
    EXPECT_EQ(synth::duration_to_frames(std::chrono::seconds(2) + nanoseconds(1)), 88200u);
    // 3.000022676 s is 132301.00001 frames, just past a whole one; a nanosecond less would be
    // 132300.99997 and lose a frame.
    EXPECT_EQ(synth::duration_to_frames(nanoseconds(3'000'022'676)), 132'301u);
    EXPECT_EQ(synth::duration_to_frames(nanoseconds(-5)), 0u);
}

TEST(Frames, FramesBackToPlayingTime) {
    EXPECT_EQ(synth::frames_to_duration(44100), std::chrono::seconds(1));
    EXPECT_EQ(synth::frames_to_duration(66150), std::chrono::milliseconds(1500));
    // A frame lasts 22675.7 ns, and the fraction is dropped here too.
    EXPECT_EQ(synth::frames_to_duration(1), std::chrono::nanoseconds(22675));
    EXPECT_EQ(synth::frames_to_duration(max_frames), common::Duration::max());
}

}  // namespace
