/*
 * Checks the synthesis targets that Blend::of gives for phonemes of several classes, and the
 * conversion between a Blend and its flat array of values. The expected rows are written for a
 * tract scale of 1, and the test derives the other scale from them, so one table serves both. A
 * second test takes a scaled blend through values() and from_values() and reads single members to
 * tie them to known numbers.
 */
#include "vocalizer/blend.hpp"

#include <gtest/gtest.h>

namespace {

using vocalizer::Fricative;
using vocalizer::Phoneme;
using vocalizer::Sonorant;
using vocalizer::Stop;
using vocalizer::Vowel;
using vocalizer::sing::Blend;

// A blend written out in `Blend::Value` order, formant frequencies before scaling.
struct Row {
    // Each row names its phoneme by the enumerator of its class, which converts to Phoneme.
    Phoneme phoneme;
    Blend::Values values;
};

TEST(Blend, TargetsOfEveryClassWithTheTractScale) {
    // noise low, high, peak, width, peak level, noise level, notch f, on,
    // F1 f, bw, gain, F2 f, bw, gain, F3 f, bw, gain, w1, w2, w3, w4
    const Row rows[] = {
        {Vowel::U, {600, 4500, 1800, 2500, 0.2f, 0.3f, 1500, 0, 300, 80, 1,
                    850, 90,   0.9f, 2250, 120,  0.5f, 1,    0, 1,   0}},
        {Vowel::AUmlaut, {600,  4500, 1800, 2500, 0.2f, 0.3f, 1500, 0, 600, 80, 1,
                          1700, 90,   0.9f, 2500, 120,  0.5f, 1,    0, 1,   0}},
        {vocalizer::Aspiration{}, {600,  4500, 1800, 2500, 0.2f, 0.3f, 1500, 0, 800,  80, 1,
                                   1150, 90,   0.9f, 2900, 120,  0.5f, 1,    1, 0.8f, 0}},
        {Sonorant::M, {600, 4500, 1800,  2500, 0.2f, 0.3f,  1000, 1, 250,   90, 1,
                       650, 250,  0.18f, 2200, 350,  0.05f, 1,    0, 0.65f, 0}},
        {Sonorant::N, {600,  4500, 1800,  2500, 0.2f, 0.3f,  1800, 1, 250,   100, 1,
                       1600, 250,  0.15f, 2600, 350,  0.08f, 1,    0, 0.65f, 0}},
        {Sonorant::R, {600,  4500, 1800, 2500, 0.2f, 0.3f,  1500, 0, 350, 100, 1,
                       1150, 150,  0.5f, 1600, 180,  0.45f, 1,    0, 1,   0}},
        {Sonorant::Q, {600,  4500, 1800,  2500, 0.2f, 0.3f,  2800, 1, 250,   100, 1,
                       2000, 300,  0.12f, 2600, 350,  0.08f, 1,    0, 0.65f, 0}},
        {Fricative::C, {2000, 5500, 2400, 600,  1.4f, 0.8f,  1500, 0, 250, 120, 0.8f,
                        1950, 150,  0.4f, 2650, 250,  0.15f, 0,    0, 1,   0}},
        {Fricative::X, {1200, 2600, 1800, 500,  1.0f, 0.4f,  1500, 0, 250, 120, 0.8f,
                        1400, 150,  0.4f, 2400, 250,  0.15f, 0,    0, 1,   0}},
        {Fricative::Z, {4500, 9500, 6500, 1200, 1.2f, 0.7f, 1500, 0, 180, 80, 1,
                        1750, 250,  0.2f, 2650, 400,  0.1f, 0.3f, 0, 1,   1}},
        {Fricative::V, {1000, 7000, 5000, 3500, 0.15f, 0.22f, 1500, 0, 180, 80, 1,
                        1600, 250,  0.2f, 2600, 400,   0.1f,  0.3f, 0, 1,   1}},
        {Stop::P, {300, 2500, 800,  900,  0.8f, 1,     1500, 0, 250, 120, 0.8f,
                   900, 150,  0.4f, 2300, 250,  0.15f, 0,    0, 0,   0}},
        {Stop::D, {3200, 7000, 4500, 1200, 0.8f, 1,    1500, 0, 180,  80, 1,
                   1800, 250,  0.2f, 2600, 400,  0.1f, 1,    0, 0.3f, 0}},
        {Stop::K, {1000, 4500, 1900, 800,  1.2f, 1,     1500, 0, 250, 120, 0.8f,
                   2200, 150,  0.4f, 2400, 250,  0.15f, 0,    0, 0,   0}},
    };
    // At 1 the table is compared as written. At 1.35 the formant frequencies must move, so F1 of U
    // goes from 300 to 405, while bandwidths, gains, the noise band and the weights must stay as
    // they are.
    for (const float scale : {1.0f, 1.35f}) {
        for (const Row& row : rows) {
            // Scaling works on a copy, since the same row is used again for the next scale.
            Blend::Values expected = row.values;
            for (std::size_t f : {Blend::F1, Blend::F2, Blend::F3}) expected[f] *= scale;
            // Only a nasal's anti-resonance moves with the tract.
            if (expected[Blend::NotchOn] == 1) expected[Blend::NotchFrequency] *= scale;
            // Compared slot by slot, so a failure names the phoneme, the index in Blend::Value
            // order and the scale. With the notch on, M expects 1000 * 1.35 = 1350; with it off,
            // the slot must still read 1500.
            const Blend::Values actual = Blend::of(row.phoneme, scale).values();
            for (std::size_t k = 0; k < Blend::size; ++k)
                EXPECT_FLOAT_EQ(actual[k], expected[k])
                    << vocalizer::to_string(row.phoneme) << " value " << k << " scale " << scale;
        }
    }
}

// The comparison is exact, so a member that values() or from_values() dropped or put in another
// slot would show up, unless it happened to hold the same value. The scale of 1.1 keeps the
// formants away from their table values: the second one is 1430, not 1300.
TEST(Blend, ValuesRoundTrip) {
    const Blend b = Blend::of(Sonorant::L, 1.1f);
    EXPECT_EQ(Blend::from_values(b.values()), b);
    EXPECT_FLOAT_EQ(b.formants[1].frequency, 1300 * 1.1f);
    EXPECT_FLOAT_EQ(b.w3, 1.0f);
}

}  // namespace
