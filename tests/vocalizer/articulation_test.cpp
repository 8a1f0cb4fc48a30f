#include "vocalizer/articulation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vocalizer::Aspiration;
using vocalizer::Fricative;
using vocalizer::Phoneme;
using vocalizer::Sonorant;
using vocalizer::Stop;
using vocalizer::Vowel;
using vocalizer::sing::Articulation;
using vocalizer::sing::Blend;
using vocalizer::sing::Note;

Note note(Phoneme p, float duration, bool word_start = false, float pitch = 200) {
    return {pitch, pitch, duration, p, word_start};
}

Blend::Values values_at(const Articulation& a, std::size_t j) {
    Blend::Values v;
    float pitch = 0;
    a.at(j, v, pitch);
    return v;
}

float pitch_at(const Articulation& a, std::size_t j) {
    Blend::Values v;
    float pitch = 0;
    a.at(j, v, pitch);
    return pitch;
}

TEST(Articulation, TransitionLengths) {
    struct Case {
        const char* what;
        std::vector<Note> notes;
        std::size_t index;
        std::size_t incoming, outgoing;
    };
    const Case cases[] = {
        // Between two vowels 45 % of each note; 12 % across a fricative, stop or nasal, or
        // into a word.
        {"a|i", {note(Vowel::A, 1), note(Vowel::I, 1)}, 1, 19845, 0},
        {"a|i out", {note(Vowel::A, 1), note(Vowel::I, 1)}, 0, 0, 19845},
        {"a|#i", {note(Vowel::A, 1), note(Vowel::I, 1, true)}, 1, 5292, 0},
        {"a|#i out", {note(Vowel::A, 1), note(Vowel::I, 1, true)}, 0, 0, 5292},
        {"a|s|a", {note(Vowel::A, 1), note(Fricative::S, 1), note(Vowel::A, 1)}, 1, 5292, 5292},
        {"a|m|a", {note(Vowel::A, 1), note(Sonorant::M, 1), note(Vowel::A, 1)}, 1, 5292, 5292},
        {"a|q|a", {note(Vowel::A, 1), note(Sonorant::Q, 1), note(Vowel::A, 1)}, 1, 5292, 5292},
        {"a|l|a", {note(Vowel::A, 1), note(Sonorant::L, 1), note(Vowel::A, 1)}, 1, 19845, 19845},
        {"a|h|a", {note(Vowel::A, 1), note(Aspiration{}, 1), note(Vowel::A, 1)}, 1, 19845, 19845},
        // A stop ends in its burst, without a glide out.
        {"a|t|a", {note(Vowel::A, 1), note(Stop::T, 1), note(Vowel::A, 1)}, 1, 5292, 0},
        {"a|b|a out of a", {note(Vowel::A, 1), note(Stop::B, 1), note(Vowel::A, 1)}, 0, 0, 5292},
        // At least 30 ms ...
        {"short a|i", {note(Vowel::A, 0.1f), note(Vowel::I, 0.1f)}, 1, 1984, 0},
        {"short a|s", {note(Vowel::A, 0.1f), note(Fricative::S, 0.1f)}, 1, 1323, 0},
        {"short a|s out", {note(Vowel::A, 0.1f), note(Fricative::S, 0.1f)}, 0, 0, 1323},
        // ... but never more than half the note.
        {"tiny a|s", {note(Vowel::A, 0.05f), note(Fricative::S, 0.05f)}, 1, 1102, 0},
        {"tiny a|i", {note(Vowel::A, 0.05f), note(Vowel::I, 0.05f)}, 1, 1102, 0},
        {"one sample", {note(Vowel::A, 0.1f), note(Vowel::I, 1.0f / 44100)}, 1, 0, 0},
        // A neighbour without samples is still the neighbour.
        {"empty neighbour", {note(Vowel::A, 0), note(Fricative::S, 0.5f)}, 1, 2646, 0},
    };
    for (const Case& c : cases) {
        const Articulation a(c.notes, c.index, 1.0f, 44100);
        EXPECT_EQ(a.incoming(), c.incoming) << c.what;
        EXPECT_EQ(a.outgoing(), c.outgoing) << c.what;
    }
}

TEST(Articulation, ABoundaryIsCrossedAtItsMidpoint) {
    for (const float duration : {1.0f, 0.2f}) {
        const std::vector<Note> notes = {note(Vowel::A, duration), note(Vowel::I, duration)};
        const Articulation first(notes, 0, 1.0f, 44100);
        const Articulation second(notes, 1, 1.0f, 44100);
        const std::size_t n = first.length();
        // F1 runs 800 -> 550 over the end of the first note and 550 -> 300 over the start of the
        // second; outside the glides each note holds its own.
        EXPECT_FLOAT_EQ(values_at(first, n - first.outgoing() - 1)[Blend::F1], 800);
        EXPECT_FLOAT_EQ(values_at(first, n - first.outgoing())[Blend::F1], 800);
        EXPECT_NEAR(values_at(first, n - 1)[Blend::F1], 550, 250.0 / first.outgoing() + 1e-3);
        EXPECT_FLOAT_EQ(values_at(second, 0)[Blend::F1], 550);
        EXPECT_NEAR(values_at(second, second.incoming() / 2)[Blend::F1], 425, 0.1);
        EXPECT_FLOAT_EQ(values_at(second, second.incoming())[Blend::F1], 300);
        EXPECT_FLOAT_EQ(values_at(second, n - 1)[Blend::F1], 300);
    }
}

TEST(Articulation, VoicingDecidesWhoseFormantsAndNoiseTheBoundaryUses) {
    // Into s from a: the vowel side carries the s noise, the s side the vowel's formants.
    {
        const std::vector<Note> notes = {note(Vowel::A, 0.5f), note(Fricative::S, 0.5f)};
        const Articulation s(notes, 1, 1.0f, 44100);
        const Blend start = Blend::from_values(values_at(s, 0));
        EXPECT_FLOAT_EQ(start.noise_low, 4500);
        EXPECT_FLOAT_EQ(start.peak_centre, 6500);
        EXPECT_FLOAT_EQ(start.formants[0].frequency, 800);
        EXPECT_FLOAT_EQ(start.formants[1].frequency, 1150);
        EXPECT_FLOAT_EQ(start.w1, 0.5f);
        // Past the glide: the s itself.
        const Blend own = Blend::from_values(values_at(s, s.incoming()));
        EXPECT_EQ(own, Blend::of(Fricative::S, 1.0f));
    }
    // A voiceless stop takes its neighbour's voicing over the glide and fades out through w3.
    {
        const std::vector<Note> notes = {note(Vowel::O, 0.3f), note(Stop::T, 0.1f)};
        const Articulation t(notes, 1, 1.0f, 44100);
        const Blend start = Blend::from_values(values_at(t, 0));
        EXPECT_FLOAT_EQ(start.w1, 1);
        EXPECT_FLOAT_EQ(start.w3, 0.5f);
        EXPECT_FLOAT_EQ(start.formants[0].frequency, (470 + 250) / 2.0f);
        EXPECT_NEAR(values_at(t, t.incoming() - 1)[Blend::W3], 0.5f / t.incoming(), 1e-7f);
        EXPECT_EQ(values_at(t, t.incoming())[Blend::W3], 0.0f);
    }
    // The nasal's anti-resonance fades across the boundary.
    {
        const std::vector<Note> notes = {note(Sonorant::M, 0.3f), note(Vowel::A, 0.3f)};
        const Articulation a(notes, 1, 1.17f, 44100);
        const Blend start = Blend::from_values(values_at(a, 0));
        EXPECT_FLOAT_EQ(start.notch_on, 0.5f);
        EXPECT_FLOAT_EQ(start.notch_frequency, (1000 * 1.17f + 1500) / 2);
        EXPECT_FLOAT_EQ(start.w3, (0.65f + 1) / 2);
    }
}

TEST(Articulation, StopBurstsAndTheBreathAfterThem) {
    struct Case {
        float vowel;       // length of the vowel after the stop
        std::size_t tail;  // samples of breath: half the vowel, at most 80 ms
    };
    for (const Case c : {Case{0.1f, 2205}, Case{0.3f, 3528}, Case{0.05f, 1102}}) {
        const std::vector<Note> notes = {note(Vowel::A, 0.3f), note(Stop::T, 0.1f),
                                         note(Vowel::A, c.vowel)};
        const Articulation t(notes, 1, 1.0f, 44100);
        const std::size_t n = t.length();
        ASSERT_EQ(n, 4410u);
        // The last 28 ms: silent at their start, up over 8 ms, down to nothing at the end.
        ASSERT_EQ(t.burst(), 1234u);
        const std::size_t from = n - 1234;
        EXPECT_EQ(values_at(t, from - 1)[Blend::W3], 0.0f);
        EXPECT_EQ(values_at(t, from)[Blend::W3], 0.0f);
        const float half_rise = 176.4f / 352.8f;
        EXPECT_NEAR(values_at(t, from + 176)[Blend::W3], 0.6f * half_rise * (1234 - 176) / 1234.0f,
                    2e-3f);
        EXPECT_NEAR(values_at(t, from + 353)[Blend::W3], 0.6f * (1234 - 353) / 1234.0f, 1e-5f);
        EXPECT_NEAR(values_at(t, n - 1)[Blend::W3], 0.6f / 1234, 1e-7f);
        EXPECT_EQ(values_at(t, from + 500)[Blend::W1], 0.0f);

        // The vowel after it starts from the stop itself (no midpoint) with breath that fades
        // out over its tail.
        const Articulation after(notes, 2, 1.0f, 44100);
        ASSERT_EQ(after.tail(), c.tail);
        const Blend start = Blend::from_values(values_at(after, 0));
        EXPECT_FLOAT_EQ(start.w3, 0.0f);
        EXPECT_FLOAT_EQ(start.w2, 1.0f);
        EXPECT_NEAR(values_at(after, c.tail / 2)[Blend::W2], 0.5f, 1e-3f);
        EXPECT_EQ(values_at(after, c.tail)[Blend::W2], 0.0f);
    }
    // A voiced stop keeps part of its voicing in the burst; no breath follows it.
    const std::vector<Note> voiced = {note(Vowel::A, 0.3f), note(Stop::D, 0.1f),
                                      note(Vowel::A, 0.3f)};
    const Articulation d(voiced, 1, 1.0f, 44100);
    EXPECT_FLOAT_EQ(values_at(d, 4409)[Blend::W1], 0.55f);
    EXPECT_FLOAT_EQ(values_at(d, 4409)[Blend::W3], 0.3f);
    EXPECT_EQ(Articulation(voiced, 2, 1.0f, 44100).tail(), 0u);
    // A stop of one sample has no room for a burst.
    const std::vector<Note> tiny = {note(Vowel::A, 0.3f), note(Stop::K, 1.5f / 44100)};
    const Articulation k(tiny, 1, 1.0f, 44100);
    EXPECT_EQ(k.length(), 1u);
    EXPECT_EQ(k.burst(), 0u);
}

TEST(Articulation, UnvoicedSoundsCarryTheirNeighboursPitchOverTheGlides) {
    for (const Phoneme middle : {Phoneme(Fricative::S), Phoneme(Stop::P), Phoneme(Aspiration{}),
                                 Phoneme(Fricative::Z), Phoneme(Sonorant::L)}) {
        std::vector<Note> notes = {note(Vowel::A, 0.3f, false, 200), note(middle, 0.3f, false, 300),
                                   note(Vowel::A, 0.3f, false, 400)};
        notes[1].end_pitch = 360;
        const Articulation a(notes, 1, 1.0f, 44100);
        const bool unvoiced = middle.as<Fricative>()
                                  ? vocalizer::is_voiceless(*middle.as<Fricative>())
                                  : middle.kind() != vocalizer::PhonemeClass::Sonorant;
        const std::size_t n = a.length();
        EXPECT_FLOAT_EQ(pitch_at(a, 0), unvoiced ? 200.0f : 300.0f) << to_string(middle);
        EXPECT_FLOAT_EQ(pitch_at(a, n / 2), 330.0f) << to_string(middle);
        // A stop has no glide out: it keeps its own pitch to the end.
        const bool glides_out = middle.kind() != vocalizer::PhonemeClass::Stop;
        EXPECT_EQ(a.outgoing() > 0, glides_out);
        EXPECT_FLOAT_EQ(pitch_at(a, n - 1),
                        unvoiced && glides_out ? 400.0f : 300 + 60.0f * (n - 1) / n)
            << to_string(middle);
    }
}

}  // namespace
