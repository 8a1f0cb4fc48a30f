/*
 * Checks the singing of a phrase by several voices at once against the solo singer. Most tests
 * render the same notes through sing and sing_ensemble and compare length, peak and samples;
 * others pin the presets, the seeded draws and the predicted lengths. The rendering has to be
 * repeatable, because samples and lengths are compared for exact equality.
 */
#include "vocalizer/ensemble.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vocalizer/sing.hpp"
#include "vocalizer/syllable.hpp"

namespace {

using vocalizer::Voice;
using vocalizer::ensemble::Ensemble;
using vocalizer::ensemble::sing_ensemble;
using vocalizer::sing::Note;

// Largest absolute sample; 0 for an empty signal.
float peak(const std::vector<float>& s) {
    float p = 0;
    for (const float x : s) p = std::max(p, std::fabs(x));
    return p;
}

// Nine syllables on a rising line: each glides up by a factor of 1.12 and the next starts where it
// ended, so the first goes from 196 to about 219.5. The last, "st", has no vowel. Each syllable's
// first note is marked as a word start.
std::vector<Note> phrase() {
    std::vector<Note> notes;
    float pitch = 196;
    for (const char* text : {"do", "ri", "mi", "fa", "sol", "la", "ti", "kat", "st"}) {
        auto part = vocalizer::sing::syllable(text, pitch, pitch * 1.12f, 0.35f);
        EXPECT_TRUE(part);
        part->front().word_start = true;
        notes.insert(notes.end(), part->begin(), part->end());
        pitch *= 1.12f;
    }
    return notes;
}

// Pins the mapping from seed to draw, including both ends of the 32-bit range and three
// consecutive seeds. A change to it would alter every rendering that relies on these draws.
TEST(Ensemble, SpreadDraws) {
    // Worked out independently.
    const std::pair<std::uint32_t, float> cases[] = {
        {0u, -1.0f},
        {1u, -0.3648023f},
        {0x9E3779BAu, 0.1767875f},
        {0x9E3779BBu, 0.4082675f},
        {0x9E3779BCu, 0.85552585f},
        {0x9E377ABAu, -0.48018312f},
        {0xFFFFFFFFu, 0.015180469f},
    };
    for (const auto& [seed, expected] : cases)
        EXPECT_FLOAT_EQ(vocalizer::ensemble::spread_draw(seed), expected) << seed;
}

// The choir preset spreads its singers wider than of_sound in every setting, for example 14 cents
// against 8. The onset spreads checked here, 0.025 and 0.018, are also the length limits used in
// the test of a few singers.
TEST(Ensemble, Settings) {
    const Ensemble choir = Ensemble::choir(4);
    EXPECT_EQ(choir.voice, Voice::from_gender(0.5f));
    EXPECT_EQ(choir.singers, 4u);
    EXPECT_FLOAT_EQ(choir.formant_spread, 0.12f);
    EXPECT_FLOAT_EQ(choir.detune_cents, 14);
    EXPECT_FLOAT_EQ(choir.softness_jitter, 0.1f);
    EXPECT_FLOAT_EQ(choir.onset_spread, 0.025f);
    EXPECT_FLOAT_EQ(choir.boundary_jitter, 0.03f);
    const Ensemble sound = Ensemble::of_sound(*Voice::from_str("ghost"), 3);
    EXPECT_EQ(sound.voice, *Voice::from_str("ghost"));
    EXPECT_EQ(sound.singers, 3u);
    EXPECT_FLOAT_EQ(sound.formant_spread, 0.06f);
    EXPECT_FLOAT_EQ(sound.detune_cents, 8);
    EXPECT_FLOAT_EQ(sound.softness_jitter, 0.06f);
    EXPECT_FLOAT_EQ(sound.onset_spread, 0.018f);
    EXPECT_FLOAT_EQ(sound.boundary_jitter, 0.015f);
}

TEST(Ensemble, OneSingerIsTheSoloVoice) {
    const auto notes = phrase();
    const Voice female = *Voice::from_str("female");
    const auto solo = vocalizer::sing::sing(notes, female, 44100);
    // Zero singers counts as one. Equality is exact, so detuning, jitter or a changed level must
    // not touch this path.
    for (std::size_t singers : {0u, 1u})
        EXPECT_EQ(sing_ensemble(notes, Ensemble::of_sound(female, singers), 44100), solo);
}

TEST(Ensemble, AFewSingersAreAtMostTheirOnsetSpreadLongerThanTheSolo) {
    const auto notes = phrase();
    struct Case {
        Ensemble ensemble;
        // Has to match the onset_spread of the preset used in the same case.
        float longest;  // seconds past the solo
    };
    const Voice male = Voice::male();
    const Case cases[] = {
        {Ensemble::of_sound(male, 2), 0.018f},
        {Ensemble::of_sound(male, 3), 0.018f},
        {Ensemble::of_sound(*Voice::from_str("child"), 6), 0.018f},
        {Ensemble::choir(4), 0.025f},
    };
    for (const Case& c : cases) {
        // The solo uses the ensemble's own voice, so the differences come from the ensemble alone.
        // Below, only the first 20000 samples are compared for inequality, since whole vectors
        // could differ merely by length.
        const auto solo = vocalizer::sing::sing(notes, c.ensemble.voice, 44100);
        const auto many = sing_ensemble(notes, c.ensemble, 44100);
        EXPECT_GE(many.size(), solo.size()) << c.ensemble.singers;
        // The cast truncates: 0.018 s allows 793 extra samples and 0.025 s allows 1102.
        EXPECT_LE(many.size(), solo.size() + static_cast<std::size_t>(c.longest * 44100))
            << c.ensemble.singers;
        EXPECT_NEAR(peak(many), 0.9f, 1e-6f);
        // Not one voice louder: several voices, detuned and spread.
        EXPECT_NE(std::vector<float>(many.begin(), many.begin() + 20000),
                  std::vector<float>(solo.begin(), solo.begin() + 20000));
        // Singing again must give identical samples, so the variation between singers can't depend
        // on state left over from an earlier call.
        EXPECT_EQ(sing_ensemble(notes, c.ensemble, 44100), many);
    }
}

TEST(Ensemble, LengthsAreKnownWithoutSinging) {
    using vocalizer::Vowel;
    // Notes of no length and shorter than a sample, where the moved boundaries clip at 0.
    const std::vector<Note> odd = {{220, 230, 0.2f, Vowel::A, true},
                                   {230, 230, 0.0f, Vowel::E, false},
                                   {230, 200, 0.00001f, Vowel::I, false},
                                   {200, 200, -1.0f, Vowel::O, false},
                                   {200, 210, 0.31f, Vowel::U, false}};
    // The last phrase has no notes at all, so the length functions must also agree with the
    // rendering on empty input.
    const std::vector<std::vector<Note>> phrases = {phrase(), odd, {}};
    const Voice female = *Voice::from_str("female");
    const std::vector<Ensemble> ensembles = {Ensemble::of_sound(female, 0),
                                             Ensemble::of_sound(female, 2),
                                             Ensemble::of_sound(Voice::male(), 3),
                                             Ensemble::of_sound(female, 6),
                                             Ensemble::choir(4),
                                             Ensemble::choir(9)};
    for (std::size_t p = 0; p < phrases.size(); ++p) {
        EXPECT_EQ(vocalizer::sing::sung_length(phrases[p], 44100),
                  vocalizer::sing::sing(phrases[p], female, 44100).size())
            << "phrase " << p;
        // Half the rate makes the note lengths fall differently on whole samples, so a rounding
        // mismatch hidden at 44100 can appear here.
        EXPECT_EQ(vocalizer::sing::sung_length(phrases[p], 22050),
                  vocalizer::sing::sing(phrases[p], female, 22050).size())
            << "phrase " << p;
        for (const Ensemble& e : ensembles)
            EXPECT_EQ(vocalizer::ensemble::ensemble_length(phrases[p], e, 44100),
                      sing_ensemble(phrases[p], e, 44100).size())
                << "phrase " << p << ", " << e.singers << " singers";
    }
}

TEST(Ensemble, SingersAreDetunedWithinTheirCents) {
    // One long vowel sung by 8 singers detuned by up to 14 cents: the energy near the pitch
    // spreads over no more than 1 % around it.
    const std::vector<Note> notes = {{220, 220, 2.0f, vocalizer::Vowel::A, true}};
    auto choir = vocalizer::ensemble::sing_choir(notes, 8, 44100);
    // Two seconds are 88200 samples; being strictly longer shows that the singers don't all start
    // together. It also guarantees that the window read below exists.
    ASSERT_GT(choir.size(), 88200u);
    // Correlates one second of sound, from 0.5 s to 1.5 s, with a cosine and a sine at f, away
    // from the staggered starts and the end. The result is a magnitude, not its square, so the
    // factor of 5 below compares amplitudes.
    auto energy = [&](double f) {
        double re = 0, im = 0;
        for (std::size_t i = 22050; i < 66150; ++i) {
            re += choir[i] * std::cos(2 * M_PI * f * i / 44100);
            im -= choir[i] * std::sin(2 * M_PI * f * i / 44100);
        }
        return std::hypot(re, im);
    };
    // 14 cents is a factor of about 1.008, which puts the singers between roughly 218.2 and 221.8
    // Hz. The comparison point, 226.6 Hz, lies well outside that range.
    EXPECT_GT(energy(220), 5 * energy(220 * 1.03));
}

}  // namespace
