#include "vocalizer/syllable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vocalizer::sing::syllable;

// The phonemes of a syllable as symbols with their durations.
struct Timed {
    char32_t symbol;
    float duration;
};

TEST(Syllable, DurationsOfNucleiAndConsonants) {
    struct Case {
        const char* text;
        float duration;
        std::vector<Timed> expected;
    };
    const Case cases[] = {
        {"a", 0.5f, {{U'a', 0.5f}}},
        {"a", 0.1f, {{U'a', 0.1f}}},
        {"kat", 0.5f, {{U'k', 0.1f}, {U'a', 0.3f}, {U't', 0.1f}}},
        {"kat", 1.2f, {{U'k', 0.1f}, {U'a', 1.0f}, {U't', 0.1f}}},
        // Too short for the consonants' defaults: everything is scaled to fit.
        {"kat", 0.15f, {{U'k', 0.03f}, {U'a', 0.09f}, {U't', 0.03f}}},
        // Exactly the consonants' length is not longer than them: scaled as well.
        {"kat", 0.2f, {{U'k', 0.04f}, {U'a', 0.12f}, {U't', 0.04f}}},
        // Two vowels share the rest; every consonant class keeps its own default.
        {"shaiz",
         1.0f,
         {{U's', 0.08f}, {U'h', 0.08f}, {U'a', 0.38f}, {U'i', 0.38f}, {U'z', 0.08f}}},
        // Sonorants beside a vowel are consonants (0.1 s); without a vowel they are the nuclei.
        {"mam", 0.5f, {{U'm', 0.1f}, {U'a', 0.3f}, {U'm', 0.1f}}},
        {"mm", 0.5f, {{U'm', 0.25f}, {U'm', 0.25f}}},
        {"pst", 0.56f, {{U'p', 0.2f}, {U's', 0.16f}, {U't', 0.2f}}},
        // No nucleus at all: the defaults are scaled, longer or shorter.
        {"st", 0.09f, {{U's', 0.04f}, {U't', 0.05f}}},
        {"st", 0.36f, {{U's', 0.16f}, {U't', 0.2f}}},
        {" Da\t", 0.4f, {{U'd', 0.1f}, {U'a', 0.3f}}},
        // A negative duration counts as 0.
        {"kat", -1.0f, {{U'k', 0.0f}, {U'a', 0.0f}, {U't', 0.0f}}},
        {"", 1.0f, {}},
    };
    for (const Case& c : cases) {
        auto notes = syllable(c.text, 200, 200, c.duration);
        ASSERT_TRUE(notes) << c.text;
        ASSERT_EQ(notes->size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < notes->size(); ++i) {
            const auto& n = (*notes)[i];
            EXPECT_EQ(n.phoneme.symbol(), c.expected[i].symbol) << c.text << " " << i;
            EXPECT_NEAR(n.duration, c.expected[i].duration, 1e-6f) << c.text << " " << i;
            EXPECT_FALSE(n.word_start);
        }
    }
}

TEST(Syllable, PitchesRunLinearlyOverTheSyllable) {
    struct Case {
        const char* text;
        float p0, p1, duration;
        std::vector<std::pair<float, float>> pitches;
    };
    const Case cases[] = {
        // k 0.1, a 0.3, t 0.1 of 0.5 s.
        {"kat", 100, 200, 0.5f, {{100, 120}, {120, 180}, {180, 200}}},
        {"kat", 300, 150, 0.5f, {{300, 270}, {270, 180}, {180, 150}}},
        {"la", 220, 220, 1.0f, {{220, 220}, {220, 220}}},
        // No time at all: every pitch is the start pitch.
        {"kat", 100, 200, 0.0f, {{100, 100}, {100, 100}, {100, 100}}},
    };
    for (const Case& c : cases) {
        auto notes = syllable(c.text, c.p0, c.p1, c.duration);
        ASSERT_TRUE(notes);
        ASSERT_EQ(notes->size(), c.pitches.size());
        for (std::size_t i = 0; i < notes->size(); ++i) {
            EXPECT_NEAR((*notes)[i].start_pitch, c.pitches[i].first, 1e-3f) << c.text << i;
            EXPECT_NEAR((*notes)[i].end_pitch, c.pitches[i].second, 1e-3f) << c.text << i;
        }
    }
}

TEST(Syllable, TheFirstCharacterThatIsNoPhonemeFails) {
    const std::pair<const char*, const char*> cases[] = {
        {"k1", "1"}, {"ßa", "ß"}, {"la la", " "}, {"a'b", "'"}};
    for (const auto& [text, named] : cases) {
        auto notes = syllable(text, 200, 200, 0.5f);
        ASSERT_FALSE(notes) << text;
        EXPECT_EQ(notes.error().text(), named) << text;
    }
}

}  // namespace
