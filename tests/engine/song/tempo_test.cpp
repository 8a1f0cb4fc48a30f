#include "engine/song/tempo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using song::Tempo;

TEST(Tempo, ConstantTempoIsExact) {
    const Tempo t{120.0f, 1.0f, 8.0f};
    EXPECT_EQ(t.seconds_at(4.0f), 2.0f);
    EXPECT_EQ(t.seconds_at(-2.0f), -1.0f);
    EXPECT_EQ(t.beat_at(2.0f), 4.0f);
    EXPECT_EQ(t.span_seconds(2.0f, 4.0f), 2.0f);
}

TEST(Tempo, RampToTwiceTheSpeed) {
    const Tempo t{60.0f, 2.0f, 8.0f};
    EXPECT_NEAR(t.seconds_at(8.0f), 8.0 * std::log(2.0), 1e-5);
    EXPECT_NEAR(t.seconds_at(16.0f), 8.0 * std::log(3.0), 1e-5);  // the line continues
    EXPECT_NEAR(t.beat_at(5.5451774f), 8.0f, 1e-5f);
    EXPECT_NEAR(t.span_seconds(8.0f, 8.0f), 8.0 * (std::log(3.0) - std::log(2.0)), 1e-5);
}

TEST(Tempo, RampsUpAndDownLastTheIntegralOfTheirTempo) {
    // From 60 bpm (one beat a second) over 8 beats: the seconds are 8 ln(1 + b r / 8) / r.
    struct Case {
        float end_ratio;
        float beat;
        double seconds;
    };
    const Case cases[] = {
        {2.0f, 4.0f, 8.0 * std::log(1.5)},
        {2.0f, 8.0f, 8.0 * std::log(2.0)},
        // Slowing to half the speed: each beat takes longer than the last.
        {0.5f, 4.0f, 16.0 * std::log(4.0 / 3.0)},
        {0.5f, 8.0f, 16.0 * std::log(2.0)},
    };
    for (const Case& c : cases) {
        const Tempo t{60.0f, c.end_ratio, 8.0f};
        EXPECT_NEAR(t.seconds_at(c.beat), c.seconds, 1e-5) << c.end_ratio << " at " << c.beat;
        EXPECT_NEAR(t.beat_at(static_cast<float>(c.seconds)), c.beat, 1e-5f)
            << c.end_ratio << " at " << c.beat;
    }
}

TEST(Tempo, ConstantBelowTheThreshold) {
    // 1.00005 changes the tempo by less than 1e-4 over the span: b / s exactly.
    const Tempo almost{60.0f, 1.00005f, 8.0f};
    EXPECT_EQ(almost.seconds_at(8.0f), 8.0f);
    EXPECT_EQ(almost.beat_at(8.0f), 8.0f);

    // 1.0002 does not: (L / (s r)) log1p(b r / L).
    const Tempo ramp{60.0f, 1.0002f, 8.0f};
    const double r = static_cast<double>(1.0002f - 1.0f);
    const double expected = 8.0 / r * std::log1p(r);
    EXPECT_NE(ramp.seconds_at(8.0f), 8.0f);
    EXPECT_NEAR(ramp.seconds_at(8.0f), expected, 1e-5);
}

TEST(Tempo, BeatAtInvertsSecondsAt) {
    const Tempo tempos[] = {
        {60.0f, 1.00005f, 8.0f},
        {60.0f, 1.0002f, 8.0f},
        {90.0f, 2.0f, 16.0f},
        {140.0f, 0.5f, 32.0f},
    };
    const float beats[] = {0.0f, 0.5f, 3.0f, 8.0f, 20.0f};
    for (const Tempo& t : tempos)
        for (float b : beats)
            EXPECT_NEAR(t.beat_at(t.seconds_at(b)), b, 2e-5f * std::max(1.0f, b))
                << t.end_ratio << " at " << b;
}

TEST(Tempo, RampOverNoBeatsCountsAsConstant) {
    // The integral would be 0/0 here; every time would come out as NaN.
    const Tempo empty{120.0f, 2.0f, 0.0f};
    EXPECT_EQ(empty.seconds_at(4.0f), 2.0f);
    EXPECT_EQ(empty.beat_at(2.0f), 4.0f);
    const Tempo endless{120.0f, 2.0f, INFINITY};
    EXPECT_EQ(endless.seconds_at(4.0f), 2.0f);
}

}  // namespace
