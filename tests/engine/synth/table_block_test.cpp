/*
 * Compares the block readers of wave tables with the single read, bit for bit. Phases that strain
 * the remainder run through add_table_harmonic and its portable form, at several multipliers, step
 * counts and lengths, and the sums are held against values built from table_sample. The paired
 * table both forms read from is checked on its own at the end.
 */
#include "engine/synth/table_block.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/synth/wave_table.hpp"

namespace {

using synth::two_pi;

bool same_bits(float a, float b) {
    // NaNs can differ in sign and payload, so two of them count as equal whatever their bits.
    // Other values are compared as bits, which also tells 0.0 from -0.0.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Phases where the remainder is delicate: zeros, whole and power-of-two multiples of the period
// and their neighbours, negatives, the edge of the fast remainder, huge values and NaN, mixed
// with ordinary oscillator phases so that every group of eight frames differs.
std::vector<float> awkward_phases() {
    std::vector<float> phases = {0.0f, -0.0f, two_pi, -two_pi, 1e-40f, -1e-40f};
    for (int j = 0; j < 31; ++j) {
        // Scaling by a power of two is exact, so m is a true multiple of the float period, and its
        // two neighbours fall just short of and just past the wrap.
        const float m = std::ldexp(two_pi, j);
        for (const float p : {m, std::nextafter(m, 0.0f), std::nextafter(m, 1e38f)}) {
            phases.push_back(p);
            phases.push_back(-p);
        }
    }
    for (const float p :
         {1073741823.0f, 1073741824.0f, 3e38f, std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()})
        phases.push_back(p);
    // The step is added up as an oscillator would do it, and 4000 of them cover about 263 periods.
    float phase = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        phases.push_back(phase);
        phase += 0.4137f;
    }
    return phases;
}

TEST(TableBlock, EveryFrameMatchesTheSingleRead) {
    std::vector<float> table(synth::table_size);
    // The swing grows with the index, so neighbouring entries differ and a read from the wrong
    // entry, or a missed wrap from the last to the first, changes the result.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] =
            std::sin(static_cast<float>(i) * 0.11f + 0.3f) * (1.0f + 0.37f * static_cast<float>(i));
    const std::vector<double> pairs = synth::pair_table(table);
    const std::vector<float> phases = awkward_phases();

    for (const float multiplier : {1.0f, 2.0f, -0.5f, 3.7f}) {
        for (const std::uint32_t steps : {0u, 4u, 7u}) {
            const synth::TableHarmonic h{table, pairs.data(), multiplier, 0.3f, steps};
            std::vector<float> want(phases.size());
            for (std::size_t i = 0; i < phases.size(); ++i) {
                // The sums start from 0, 0.25, 0.5, 0.75 and 1 in turn, so a reader that overwrote
                // them instead of adding would fail.
                want[i] = 0.25f * static_cast<float>(i % 5);
                float theta = multiplier * phases[i];
                // Quantising comes after the multiplier, so the steps divide the harmonic's own
                // cycle; 0 steps leave the phase as it is.
                if (steps != 0) theta = synth::quantise_phase(theta, static_cast<float>(steps));
                want[i] += 0.3f * synth::table_sample(table, theta);
            }
            for (const bool portable : {false, true}) {
                // Odd lengths leave a tail after the groups of eight.
                for (const std::size_t length : {phases.size(), std::size_t{13}, std::size_t{5}}) {
                    std::vector<float> sums(length);
                    for (std::size_t i = 0; i < length; ++i)
                        sums[i] = 0.25f * static_cast<float>(i % 5);
                    // The expected value depends on the frame's index alone, so a shorter run can
                    // be checked against the start of the same list.
                    const std::span<const float> in(phases.data(), length);
                    if (portable) {
                        synth::add_table_harmonic_portable(h, in, sums);
                    } else {
                        synth::add_table_harmonic(h, in, sums);
                    }
                    for (std::size_t i = 0; i < length; ++i)
                        ASSERT_TRUE(same_bits(sums[i], want[i]))
                            << "phase " << phases[i] << " multiplier " << multiplier << " steps "
                            << steps << (portable ? " portable" : "");
                }
            }
        }
    }
}

TEST(TableBlock, PairsHoldEachEntryWithItsSuccessor) {
    const std::vector<float> table = {1.0f, 2.0f, 3.0f};
    const std::vector<double> pairs = synth::pair_table(table);
    ASSERT_EQ(pairs.size(), 3u);
    float pair[2];
    const float expected[3][2] = {{1, 2}, {2, 3}, {3, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        // Each double is only a carrier for two floats side by side, and memcpy takes them out
        // without breaking the aliasing rules. The last entry is paired with the first, since the
        // table is a cycle.
        std::memcpy(pair, &pairs[i], sizeof pair);
        EXPECT_EQ(pair[0], expected[i][0]);
        EXPECT_EQ(pair[1], expected[i][1]);
    }
}

}  // namespace
