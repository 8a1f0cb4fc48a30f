#include "engine/song/tuning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using song::Tuning;

TEST(Tuning, DefaultIsTwelveEqualStepsToTheOctave) {
    const Tuning t;
    ASSERT_EQ(t.ratios.size(), 12u);
    EXPECT_EQ(t.ratios[0], 1.0f);
    EXPECT_EQ(t.ratios[1], 1.0594631f);
    EXPECT_EQ(t.period, 2.0f);
    EXPECT_EQ(Tuning::equal(12), t);
}

TEST(Tuning, RatiosOfTheDefaultTuning) {
    const Tuning t;
    struct Case {
        float step;
        double expected;
        double tolerance;  // 0: exact
    };
    const Case cases[] = {
        {0.0f, 1.0, 0},
        {12.0f, 2.0, 0},
        {24.0f, 4.0, 0},
        {-12.0f, 0.5, 0},
        {-1.0f, std::exp2(-1.0 / 12), 1e-6},
        {0.5f, std::exp2(1.0 / 24), 1e-6},    // geometric, not arithmetic, halfway
        {11.5f, std::exp2(23.0 / 24), 1e-6},  // towards the period
        {-0.5f, std::exp2(-1.0 / 24), 1e-6},  // across the period from below
        {-3e-9f, 1.0, 1e-6},                  // rounds onto the period boundary
        {12.0f - 1e-6f, 2.0, 1e-6},
    };
    for (const Case& c : cases) {
        if (c.tolerance == 0)
            EXPECT_EQ(t.ratio(c.step), static_cast<float>(c.expected)) << c.step;
        else
            EXPECT_NEAR(t.ratio(c.step), c.expected, c.tolerance) << c.step;
    }
    // One step down is the step below the next octave, a period lower.
    EXPECT_EQ(t.ratio(-1.0f), 0.5f * t.ratios[11]);
    EXPECT_EQ(t.ratio(0.5f), std::pow(t.ratios[1], 0.5f));
}

TEST(Tuning, NonOctavePeriods) {
    const Tuning tritave{{1.0f, 1.5f}, 3.0f};
    struct Case {
        float step;
        double expected;
    };
    const Case cases[] = {
        {1.0f, 1.5},
        {2.0f, 3.0},
        {3.0f, 4.5},
        {-1.0f, 0.5},
        {-2.0f, 1.0 / 3},
        {0.5f, std::sqrt(1.5)},
        {1.5f, 1.5 * std::sqrt(2.0)},  // from 1.5 towards the period's 3
    };
    for (const Case& c : cases) EXPECT_NEAR(tritave.ratio(c.step), c.expected, 1e-6) << c.step;

    // Without ratios every step is one period.
    const Tuning bare{{}, 2.0f};
    EXPECT_EQ(bare.ratio(1.0f), 2.0f);
    EXPECT_EQ(bare.ratio(-2.0f), 0.25f);
    EXPECT_NEAR(bare.ratio(0.5f), std::sqrt(2.0), 1e-6);
}

TEST(Tuning, StepsWithoutAFiniteRatioSoundAtZero) {
    // Ratios of 0 and below and a period of 0 are written by hand; where geometric steps have no
    // value around them the ratio is 0, where they have one it stays.
    struct Case {
        Tuning tuning;
        float step;
        float expected;
    };
    const Tuning zero_first{{0.0f, 1.125f}, 2.0f};
    const Tuning negative{{1.0f, -2.0f}, 2.0f};
    const Tuning no_period{{1.0f, 1.5f}, 0.0f};
    const Case cases[] = {
        {zero_first, 0.0f, 0.0f},   {zero_first, 0.5f, 0.0f},  // 0 times infinity
        {zero_first, 1.0f, 1.125f}, {zero_first, 1.5f, 0.0f},  // towards the period's 2 x 0
        {zero_first, 2.3f, 0.0f},   {negative, 1.0f, -2.0f},   // a plain step stays
        {negative, 0.5f, 0.0f},     {negative, 1.5f, 0.0f},    // roots of negative numbers
        {no_period, -1.0f, 0.0f},   {no_period, -0.5f, 0.0f},  // 0 to a negative power
        {no_period, 1.0f, 1.5f},    {no_period, 0.5f, std::sqrt(1.5f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tuning.ratio(c.step), c.expected) << c.tuning.ratios[1] << " " << c.step;
}

TEST(Tuning, FromRatiosDividesByTheFirst) {
    struct Case {
        std::vector<float> in, out;
    };
    const Case cases[] = {
        {{2.0f, 3.0f}, {1.0f, 1.5f}},
        {{0.0f, 3.0f}, {0.0f, 3.0f}},  // a first 0 divides by 1
        // So does a first infinity (a number past the float range): the others keep their
        // values, and the tuning writes and reads back as it is.
        {{INFINITY, 3.0f}, {INFINITY, 3.0f}},
        {{-INFINITY, 0.5f}, {-INFINITY, 0.5f}},
        {{1.0f, 1.25f}, {1.0f, 1.25f}},
        {{}, {1.0f}},
    };
    for (const Case& c : cases) {
        const Tuning t = Tuning::from_ratios(3.0f, c.in);
        EXPECT_EQ(t.ratios, c.out);
        EXPECT_EQ(t.period, 3.0f);
    }
}

TEST(Tuning, EqualDivisions) {
    EXPECT_EQ(Tuning::equal(0), (Tuning{{1.0f}, 2.0f}));
    EXPECT_EQ(Tuning::equal(1), (Tuning{{1.0f}, 2.0f}));
    const Tuning five = Tuning::equal(5);
    ASSERT_EQ(five.ratios.size(), 5u);
    EXPECT_NEAR(five.ratios[2], std::exp2(2.0 / 5), 1e-6);
    EXPECT_EQ(five.ratio(5.0f), 2.0f);
}

TEST(Tuning, PitchToFrequency) {
    const Tuning t;
    EXPECT_EQ(song::pitch_to_frequency_in(t, 12.0f, 440.0f), 880.0f);
    EXPECT_EQ(song::pitch_to_frequency_in(t, -24.0f, 440.0f), 110.0f);
    EXPECT_NEAR(song::pitch_to_frequency_in(t, 3.0f, 440.0f), 523.2511, 1e-3);
}

}  // namespace
