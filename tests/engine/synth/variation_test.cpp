/*
 * Pins the seeded draws, and the pitch and gain variation made from them, to exact values, so that
 * a seed keeps giving the same note. The state moves on with each draw, which makes the order of
 * draws part of the result.
 */
#include "engine/synth/variation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Draws of the hash worked out independently, three in a row from each seed.
TEST(Variation, DrawSequences) {
    struct Case {
        std::uint32_t seed;
        float draws[3];
        std::uint32_t states[3];
    };
    const Case cases[] = {
        {0, {-0.21574974f, 0.5765562f, -0.834781f}, {0x64625032u, 0xC9CC980Cu, 0x1525E5A0u}},
        {12345, {0.52887845f, -0.31114435f, -0.10177642f}, {0xC3B24A19u, 0x582C6C05u, 0x72F8FDA5u}},
        {0xFFFFFFFFu,
         {0.83941996f, -0.54126316f, 0.83179486f},
         {0xEB721C8Au, 0x3AB7E38Cu, 0xEA7840BDu}},
    };
    for (const Case& c : cases) {
        // One generator runs through all three draws, so a wrong state also spoils the draws after
        // it.
        synth::Variation variation(c.seed);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(variation.draw(), c.draws[k]) << c.seed << " draw " << k;
            EXPECT_EQ(variation.state(), c.states[k]) << c.seed << " draw " << k;
        }
    }
}

TEST(Variation, NoteVariationUsesTheFirstDrawForPitchAndTheSecondForGain) {
    const synth::NoteVariation none = synth::note_variation(0, 0.0f, 0.0f);
    EXPECT_EQ(none.pitch_offset, -0.0f);
    EXPECT_EQ(none.gain, 1.0f);
    const synth::NoteVariation v = synth::note_variation(0, 0.5f, 0.25f);
    EXPECT_EQ(v.pitch_offset, 0.5f * -0.21574974f);
    // The fused form rounds once; a separate product and sum could differ in the last bit.
    EXPECT_EQ(v.gain, std::fma(0.5765562f, 0.25f, 1.0f));
}

}  // namespace
