/*
 * Checks table lookup by phase, a phase wrap and the pulse table builder. A ramp whose entries
 * equal their index makes a read return its own fractional position, so expected values can be
 * worked out by hand. A sine table is then read at awkward phases and compared bit for bit with a
 * literal implementation, while the wrap is held to std::fmod over the same phases.
 */
#include "engine/synth/wave_table.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/engine/synth/literal_read.hpp"

namespace {

using synth::table_sample;
using synth::two_pi;

using synth_test::literal_table_sample;

std::vector<float> ramp_table() {
    std::vector<float> table(synth::table_size);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>(i);
    return table;
}

TEST(TableSample, ReadsEntriesAndInterpolatesAcrossTheWrap) {
    const std::vector<float> table = ramp_table();
    EXPECT_EQ(table_sample(table, 0.0f), 0.0f);
    // A whole cycle is phase 0 again.
    EXPECT_EQ(table_sample(table, two_pi), 0.0f);
    EXPECT_EQ(table_sample(table, -two_pi), 0.0f);
    // Just under a cycle: between the last entry (255) and entry 0.
    const float under = std::nextafter(two_pi, 0.0f);
    // The asserts make sure rounding left x strictly between the last entry and the wrap; at 256
    // the read would no longer interpolate from entry 255 towards entry 0.
    const float x = 256.0f * under / two_pi;
    ASSERT_GT(x, 255.0f);
    ASSERT_LT(x, 256.0f);
    // This is (b - a) * t + a with a = 255, b = 0 and t = x - 255. std::fma rounds once, and the
    // comparison is exact, so a lookup that rounds differently can fail here.
    EXPECT_EQ(table_sample(table, under), std::fma(0.0f - 255.0f, x - 255.0f, 255.0f));
    EXPECT_LT(table_sample(table, under), 255.0f);
    // A quarter cycle is entry 64; a negative phase counts from the end of the cycle.
    EXPECT_FLOAT_EQ(table_sample(table, two_pi / 4.0f), 64.0f);
    EXPECT_FLOAT_EQ(table_sample(table, -two_pi / 4.0f), 192.0f);
}

TEST(TableSample, EmptyTableAndSingleEntry) {
    // An empty table reads as 0. A single entry has no other value to blend with, so phase 3 still
    // gives 0.25.
    EXPECT_EQ(table_sample(std::vector<float>{}, 1.0f), 0.0f);
    EXPECT_EQ(table_sample(std::vector<float>{0.25f}, 3.0f), 0.25f);
}

TEST(TableSample, MatchesTheLiteralReadToTheBit) {
    std::vector<float> table(synth::table_size);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = std::sin(static_cast<float>(i) * two_pi / 256.0f) * 0.7f + 0.1f;
    std::vector<float> phases = {0.0f,
                                 -0.0f,
                                 two_pi,
                                 -two_pi,
                                 3.0f * two_pi,
                                 1e-30f,
                                 -1e-30f,
                                 1073741823.0f,
                                 1073741824.0f,
                                 -2e9f,
                                 3e38f,
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    // Oscillator phases: steps of a few hundred Hz accumulated far beyond one cycle, both signs.
    std::uint32_t state = 0x2545F491u;
    for (int k = 0; k < 200000; ++k) {
        // A xorshift step: the fixed seed repeats the same phases on each run, and it must not be
        // 0, which these shifts would keep at 0.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // 24 random bits fit a float exactly. The exponent runs from -24 to 15, so magnitudes
        // range from below 1 to below 2^39.
        const float magnitude = std::ldexp(static_cast<float>(state & 0xFFFFFF), -24 + (k % 40));
        phases.push_back((k & 1) != 0 ? -magnitude : magnitude);
    }
    // Multiples of the period and their neighbours, where the remainder is hardest.
    for (int q = 1; q < 100000; q += 37) {
        const float m = static_cast<float>(q) * two_pi;
        phases.push_back(m);
        phases.push_back(std::nextafter(m, 0.0f));
        phases.push_back(std::nextafter(m, 1e30f));
    }
    for (const float phase : phases) {
        const float got = table_sample(table, phase);
        const float want = literal_table_sample(table, phase);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << phase;
        } else {
            // Comparing bits also tells -0 from +0, which == would not.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                << "phase " << phase;
        }
        const float wrapped = synth::wrap_two_pi(phase);
        const float library = std::fmod(phase, two_pi);
        // std::fmod gives NaN for an infinite or NaN phase, so the wrap is not compared there.
        if (!std::isnan(library)) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(wrapped), std::bit_cast<std::uint32_t>(library))
                << "phase " << phase;
        }
    }
}

TEST(PulseTable, HighWhileBelowTheDuty) {
    // The duty times the size gives the count of high entries: 0.25 * 256 = 64, so entry 63 is the
    // last high one.
    const synth::WaveTable quarter = synth::pulse_table(0.25f);
    ASSERT_EQ(quarter.size(), 256u);
    EXPECT_EQ(quarter[0], 1.0f);
    EXPECT_EQ(quarter[63], 1.0f);
    EXPECT_EQ(quarter[64], -1.0f);
    EXPECT_EQ(quarter[255], -1.0f);
    EXPECT_EQ(synth::pulse_table(0.5f, 4), (synth::WaveTable{1.0f, 1.0f, -1.0f, -1.0f}));
    EXPECT_EQ(synth::pulse_table(1.0f, 4), (synth::WaveTable{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(synth::pulse_table(0.0f, 2), (synth::WaveTable{-1.0f, -1.0f}));
}

}  // namespace
