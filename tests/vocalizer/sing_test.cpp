/*
 * Renders short phrases with sing and measures the samples: length, peak, silences, formant
 * positions and pitch. The notes lie end to end in one run of samples, so a place inside a note is
 * the lengths before it plus an offset, counted at 44100 samples per second. The formant test
 * divides the tone's spectrum by that of a source rebuilt with its own Glottis, so it depends on
 * that source matching the one inside sing sample for sample.
 */
#include "vocalizer/sing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/vocalizer/spectrum.hpp"
#include "vocalizer/formant.hpp"
#include "vocalizer/glottis.hpp"

namespace {

using vocalizer::Fricative;
using vocalizer::Phoneme;
using vocalizer::Sonorant;
using vocalizer::Stop;
using vocalizer::Voice;
using vocalizer::Vowel;
using vocalizer::sing::Note;
using vocalizer::sing::sing;

Note note(Phoneme p, float duration, float pitch = 220) {
    // Start and end pitch are equal, so the note does not glide; the final false is word_start.
    return {pitch, pitch, duration, p, false};
}

float peak(const std::vector<float>& s) {
    float p = 0;
    for (const float x : s) p = std::max(p, std::fabs(x));
    return p;
}

TEST(Sing, NotesFollowEachOtherWithoutGapAndThePhrasePeaksAtNinetyPercent) {
    struct Case {
        std::vector<Note> notes;
        std::size_t length;
    };
    // Lengths are duration x 44100, for example 0.08 s = 3528 samples. In the third case only the
    // o and the e count, 8820 + 13230.
    const Case cases[] = {
        {{note(Vowel::A, 0.5f)}, 22050},
        {{note(Sonorant::L, 0.1f), note(Vowel::A, 0.5f), note(Fricative::S, 0.08f)},
         4410 + 22050 + 3528},
        // Notes of no length (or less) add nothing.
        {{note(Vowel::O, 0.2f), note(Stop::K, 0), note(Vowel::U, -1), note(Vowel::E, 0.3f)},
         8820 + 13230},
        {{note(Stop::T, 0.1f), note(Vowel::I, 0.25f), note(Sonorant::N, 0.12f)},
         4410 + 11025 + 5292},
    };
    for (const char* name : {"male", "female", "ghost", "robot"}) {
        const Voice voice = *Voice::from_str(name);
        for (const Case& c : cases) {
            const auto out = sing(c.notes, voice, 44100);
            ASSERT_EQ(out.size(), c.length) << name;
            // The peak is that of the whole phrase, so a single note in it may stay quieter than
            // 0.9.
            EXPECT_NEAR(peak(out), 0.9f, 1e-6f) << name;
            EXPECT_EQ(out.front(), 0.0f) << name;
            EXPECT_EQ(out.back(), 0.0f) << name;
            // The same phrase sings the same samples every time.
            EXPECT_EQ(sing(c.notes, voice, 44100), out) << name;
        }
    }
    EXPECT_TRUE(sing({}, Voice::male(), 44100).empty());
}

TEST(Sing, SilenceStaysSilent) {
    // Voiceless stops too short for a burst make no sound; they are not scaled up into noise.
    const std::vector<Note> stops = {note(Stop::P, 1.0f / 44100), note(Stop::T, 1.5f / 44100),
                                     note(Stop::K, 1.0f / 44100)};
    // Durations of 1, 1.5 and 1 samples give 3 in all, so the half sample adds none. With a peak
    // of 0, scaling to 0.9 would divide by zero and yield NaN, which would fail this comparison.
    EXPECT_EQ(sing(stops, Voice::male(), 44100), std::vector<float>(3, 0.0f));
}

TEST(Sing, AVoicelessStopIsSilentBetweenItsFadeAndItsBurst) {
    // a (0.3 s), t, a: the stop fades the vowel out over max(12 %, 30 ms) and is exactly silent
    // from there to the start of its 28 ms burst.
    struct Case {
        float stop;
        std::size_t silent_from, silent_to;  // within the stop, [from, to]
    };
    // For 0.1 s (4410 samples) 12 % is below 30 ms, so the fade takes 1323 samples, and the 28 ms
    // burst, 1234 whole samples, starts at 4410 - 1234 = 3176. That first burst sample is still 0,
    // hence the inclusive end. At 1 s, 12 % wins: 5292.
    const Case cases[] = {{0.1f, 1323, 3176}, {0.2f, 1323, 7586}, {1.0f, 5292, 42866}};
    for (const Case& c : cases) {
        const std::vector<Note> notes = {note(Vowel::A, 0.3f), note(Stop::T, c.stop),
                                         note(Vowel::A, 0.3f)};
        const auto out = sing(notes, Voice::male(), 44100);
        const std::size_t start = 13230;
        // The samples on either side of the silence must sound, which pins both bounds exactly.
        // Scaling the phrase keeps a zero at zero, so the comparisons need no tolerance.
        EXPECT_NE(out[start + c.silent_from - 1], 0.0f) << c.stop;
        for (std::size_t j = c.silent_from; j <= c.silent_to; ++j)
            ASSERT_EQ(out[start + j], 0.0f) << c.stop << " " << j;
        EXPECT_NE(out[start + c.silent_to + 1], 0.0f) << c.stop;
    }
}

TEST(Sing, TheFormantsOfASungVowelSitWhereTheTableAndThePresetPutThem) {
    for (const char* name : {"male", "female", "child"}) {
        const Voice voice = *Voice::from_str(name);
        for (const Vowel vowel : {Vowel::A, Vowel::I, Vowel::U}) {
            // A low pitch spaces the harmonics 73 Hz apart, close enough to trace the shape of a
            // formant.
            const float f0 = 73;
            // Two notes of the same vowel: the second restarts the vibrato's fade-in.
            const std::vector<Note> notes = {note(vowel, 0.6f, f0), note(vowel, 1.0f, f0)};
            const auto tone = sing(notes, voice, 44100);
            vocalizer::Glottis glottis(voice, 44100);
            std::vector<float> source(tone.size());
            for (std::size_t i = 0; i < source.size(); ++i) {
                // The first note is 0.6 x 44100 = 26460 samples long. One Glottis runs on through
                // both notes and only this count restarts: sample 26460 gets a depth of 0, and
                // full depth returns 17640 samples (0.4 s) later.
                const std::size_t j = i < 26460 ? i : i - 26460;
                source[i] = glottis.next(f0, std::min(static_cast<float>(j) / 44100 / 0.4f, 1.0f));
            }
            const auto formants = vocalizer::vowel_formants(vowel);
            for (int k = 0; k < 2; ++k) {
                const double expected = formants[k].frequency * voice.formant_scale;
                // The window is exactly the second note. Normalising multiplies all gains by the
                // same factor, so it does not move the peak.
                const double found =
                    vocalizer_test::formant_peak(tone, source, f0, expected, 26460, 44100, 44100);
                EXPECT_NEAR(found / expected, 1.0, 0.06)
                    << name << " " << vocalizer::to_string(vowel) << " F" << k + 1 << ": " << found
                    << " for " << expected;
            }
        }
    }
}

TEST(Sing, PitchFollowsTheNotes) {
    // A sustained vowel at each pitch: its harmonics stand far above the frequencies half way
    // between them.
    for (const float pitch : {110.0f, 196.0f, 330.0f}) {
        for (const char* name : {"robot", "male"}) {
            const std::vector<Note> notes = {note(Vowel::A, 1.0f, pitch)};
            const auto tone = sing(notes, *Voice::from_str(name), 44100);
            const auto s = std::span<const float>(tone);
            double on = 0, off = 0;
            for (int k = 1; k <= 12; ++k) {
                // Measures the middle half second, clear of the fades. The amplitudes are raw
                // window sums, comparable here because both use the same stretch.
                on += vocalizer_test::amplitude(s, 11025, 22050, k * pitch, 44100);
                // At 110 Hz the first pair is 110 against 165 Hz. A tone at a wrong pitch would
                // put energy between the harmonics and spoil the ratio.
                off += vocalizer_test::amplitude(s, 11025, 22050, (k + 0.5) * pitch, 44100);
            }
            EXPECT_GT(on, 10 * off) << pitch << " " << name;
        }
    }
}

}  // namespace
