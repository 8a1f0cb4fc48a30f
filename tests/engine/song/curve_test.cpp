#include "engine/song/curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using song::WavePoint;

TEST(Curve, ShapesAtKnownFractions) {
    struct Case {
        const char* word;
        float u;
        float expected;
        float tolerance;  // 0: exact
    };
    const Case cases[] = {
        {"linear", 0.0f, 0.0f, 0},
        {"linear", 0.3f, 0.3f, 0},
        {"linear", 1.0f, 1.0f, 0},
        {"ease-in", 0.0f, 0.0f, 0},
        {"ease-in", 0.5f, 0.29289322f, 1e-7f},
        {"ease-in", 1.0f, 1.0f, 0},
        {"ease-out", 0.0f, 0.0f, 0},
        {"ease-out", 0.5f, 0.70710678f, 1e-7f},
        {"ease-out", 1.0f, 1.0f, 0},
        {"ease", 0.0f, 0.0f, 0},
        {"ease", 0.25f, 0.14644661f, 1e-7f},
        {"ease", 0.5f, 0.5f, 0},
        {"ease", 1.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        const auto flags = song::curve_from_word(c.word);
        ASSERT_TRUE(flags) << c.word;
        EXPECT_EQ(song::curve_word(flags->ease_in, flags->ease_out), c.word);
        const float got = song::shape(flags->ease_in, flags->ease_out, c.u);
        if (c.tolerance == 0)
            EXPECT_EQ(got, c.expected) << c.word << " at " << c.u;
        else
            EXPECT_NEAR(got, c.expected, c.tolerance) << c.word << " at " << c.u;
    }
    EXPECT_FALSE(song::curve_from_word("Linear"));
    EXPECT_FALSE(song::curve_from_word("fast"));
}

TEST(Curve, SegmentValueIsOneFusedMultiplyAdd) {
    const float a = 0.1f, b = 0.7f, u = 0.026f;
    const float fused = std::fma(b - a, u, a);
    volatile float product = (b - a) * u;  // rounded on its own
    ASSERT_NE(fused, product + a) << "the case must tell fused from unfused";
    EXPECT_EQ(song::shaped_value(a, b, false, false, u), fused);
    EXPECT_EQ(song::sample_envelope({{0, a}, {1, b}}, u), fused);
}

TEST(Curve, PeriodicCurveAtAndBetweenPointsAndOnTheWrap) {
    const std::vector<WavePoint> two = {{0.25f, -1.0f}, {0.75f, 1.0f}};
    struct Case {
        float x, expected;
    };
    const Case cases[] = {
        {0.25f, -1.0f},   // at the first point
        {0.5f, 0.0f},     // halfway along the inner segment
        {0.75f, 1.0f},    // at the last point: start of the wrap segment
        {0.875f, 0.5f},   // wrap segment before the cycle ends
        {0.125f, -0.5f},  // wrap segment after the cycle restarts (0.75 .. 1.25)
        {1.0f, 0.0f},     // the wrap segment's middle
    };
    for (const Case& c : cases) EXPECT_EQ(song::sample_wave_at(two, c.x), c.expected) << c.x;
    EXPECT_NEAR(song::sample_wave_at(two, 0.1f), -0.4f, 1e-6f);

    // The wrap segment takes its shape from the last point.
    const std::vector<WavePoint> eased = {{0.25f, -1.0f}, {0.75f, 1.0f, true, true}};
    EXPECT_NEAR(song::sample_wave_at(eased, 0.125f), 1.0f - 2.0f * 0.85355339f, 1e-6f);

    // Points at 0 and 1 leave a wrap segment of no length: the value jumps back to the first.
    const std::vector<WavePoint> edge = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    EXPECT_EQ(song::sample_wave_at(edge, 0.5f), 0.5f);
    EXPECT_EQ(song::sample_wave_at(edge, 1.0f), 0.0f);

    EXPECT_EQ(song::sample_wave_at({{0.3f, 0.7f}}, 0.9f), 0.7f);
    EXPECT_EQ(song::sample_wave_at({}, 0.5f), 0.0f);
}

TEST(Curve, WaveTables) {
    EXPECT_EQ(song::sample_wave({{0.0f, 0.0f}, {0.5f, 1.0f}}, 4),
              (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f}));
    EXPECT_EQ(song::sample_wave({{0.5f, 0.25f}}, 3), (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_TRUE(song::sample_wave({}, 256).empty());
}

TEST(Curve, OpenCurveHeldOutsideItsPoints) {
    const std::vector<WavePoint> points = {{0.25f, 1.0f}, {0.5f, 3.0f}, {0.5f, 5.0f}, {1.0f, 0.0f}};
    struct Case {
        float x, expected;
    };
    const Case cases[] = {
        {-1.0f, 1.0f},  {0.0f, 1.0f}, {0.25f, 1.0f},  // held before and at the first point
        {0.375f, 2.0f},                               // between points
        {0.5f, 5.0f},                                 // two points at one x: the later one's value
        {0.75f, 2.5f},  {1.0f, 0.0f}, {3.0f, 0.0f},   // held after the last point
    };
    for (const Case& c : cases) EXPECT_EQ(song::sample_envelope(points, c.x), c.expected) << c.x;
    EXPECT_EQ(song::sample_envelope({{0.5f, 7.0f}}, 0.0f), 7.0f);
    EXPECT_EQ(song::sample_envelope({}, 0.5f), 0.0f);
}

TEST(Curve, RampsAndTheirNeutralValues) {
    EXPECT_EQ(song::ramp_curve(2.0f, false, true),
              (std::vector<WavePoint>{{0, 0, false, true}, {1, 2, false, false}}));
    EXPECT_TRUE(song::ramp_curve(0.0f, true, true).empty());
    EXPECT_TRUE(song::ramp_curve(-0.0f, true, true).empty());
    EXPECT_EQ(song::volume_ramp(0.5f, true, true),
              (std::vector<WavePoint>{{0, 1, true, true}, {1, 0.5f, false, false}}));
    EXPECT_TRUE(song::volume_ramp(1.0f, false, false).empty());
    EXPECT_EQ(song::volume_ramp(0.0f, false, false).size(), 2u);
}

}  // namespace
