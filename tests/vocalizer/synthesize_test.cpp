/*
 * Checks the synthesis of a single sustained vowel, from its length and peak to its individual
 * samples. The central test rebuilds the tone from its parts: unfaded runs a Glottis source
 * through the formant and presence filters, and the test then applies the fades and the scale
 * factor itself. This works only while both sides consume the source in step, one value per sample
 * from a new Glottis with the same voice and rate. The remaining tests measure the spectrum, at
 * very low sample rates and around the first two formants.
 */
#include "vocalizer/synthesize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/vocalizer/spectrum.hpp"
#include "vocalizer/formant.hpp"
#include "vocalizer/glottis.hpp"
#include "vocalizer/presence.hpp"
#include "vocalizer/resonator.hpp"

namespace {

using vocalizer::Voice;
using vocalizer::Vowel;

float peak(const std::vector<float>& s) {
    float p = 0;
    for (const float x : s) p = std::max(p, std::fabs(x));
    return p;
}

TEST(Synthesize, LengthPeakAndFades) {
    struct Case {
        float duration;
        float rate;
        std::size_t length;
    };
    // The length is duration x rate with the fraction dropped: 0.0001 s at 44100 Hz is 4.41, so 4
    // samples. As the first and last are 0, the two inner ones have to carry the peak.
    const Case cases[] = {
        {0.5f, 44100, 22050},
        {1.25f, 44100, 55125},
        {0.3f, 22050, 6615},
        {0.0001f, 44100, 4},
    };
    for (const char* name : {"male", "female", "child", "robot", "ghost"}) {
        const Voice voice = *Voice::from_str(name);
        for (const Case& c : cases) {
            const auto s = vocalizer::synthesize_voice(Vowel::O, 180, c.duration, c.rate, voice);
            ASSERT_EQ(s.size(), c.length) << name << " " << c.duration;
            EXPECT_NEAR(peak(s), 0.9f, 1e-6f) << name << " " << c.duration;
            // The fade-in starts from nothing and the fade-out ends in nothing.
            EXPECT_EQ(s.front(), 0.0f);
            EXPECT_EQ(s.back(), 0.0f);
        }
    }
}

TEST(Synthesize, NothingForNoDuration) {
    // 0.00001 s is 0.44 of a sample and rounds down to nothing. Converting a negative or NaN float
    // to an unsigned size is undefined in C++, so such durations have to be caught before the
    // length is computed.
    for (float duration : {0.0f, -1.0f, 0.00001f, std::nanf("")})
        EXPECT_TRUE(vocalizer::synthesize(Vowel::A, 220, duration, 44100).empty()) << duration;
}

// The tone before its fades and normalisation, assembled from the parts: the source through the
// three formants (their gains) and the two presence resonances (0.12 and 0.08).
std::vector<float> unfaded(Vowel vowel, float pitch, std::size_t n, float rate,
                           const Voice& voice) {
    // The source and the filters carry state from sample to sample, so a new set is built per call
    // and the samples must be produced in order from 0.
    vocalizer::Glottis glottis(voice, rate);
    const auto formants = vocalizer::vowel_formants(vowel);
    std::vector<vocalizer::Resonator> filters;
    for (const auto& f : formants)
        filters.emplace_back(f.frequency * voice.formant_scale, f.bandwidth, rate);
    auto presence = vocalizer::presence_resonators(voice.formant_scale, rate);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Fetched once per output sample and shared by all five filters; a second call to next
        // would advance the source and shift everything after it. The second argument rises from 0
        // to 1 over the first 0.4 s.
        const float s = glottis.next(pitch, std::min(static_cast<float>(i) / rate / 0.4f, 1.0f));
        float y = 0;
        for (std::size_t k = 0; k < 3; ++k) y += formants[k].gain * filters[k].process(s);
        // The filters work in parallel on the same s and their outputs are added; none feeds
        // another.
        out[i] = y + 0.12f * presence[0].process(s) + 0.08f * presence[1].process(s);
    }
    return out;
}

TEST(Synthesize, TheToneIsTheFilteredSourceFadedInOverTwelveAndOutOverTwentyFiveMilliseconds) {
    struct Case {
        const char* voice;
        float rate;
        float duration;
        std::size_t fade_in, fade_out;
    };
    // The fades are whole samples: 0.012 x 44100 = 529.2 gives 529, and 0.025 x 44100 = 1102.5
    // gives 1102. The 0.02 s tone has 882 samples, fewer than both fades need, so each gets 441;
    // 661 samples give 330 each.
    const Case cases[] = {
        {"male", 44100, 1.0f, 529, 1102},
        {"child", 22050, 0.5f, 264, 551},
        // Short tones fade over half their length each way.
        {"female", 44100, 0.02f, 441, 441},
        {"ghost", 44100, 0.015f, 330, 330},
    };
    for (const Case& c : cases) {
        const Voice voice = *Voice::from_str(c.voice);
        const auto tone = vocalizer::synthesize_voice(Vowel::E, 210, c.duration, c.rate, voice);
        const std::size_t n = tone.size();
        const auto reference = unfaded(Vowel::E, 210, n, c.rate, voice);
        // The normalisation's factor, from the largest reference sample.
        std::size_t at = 0;
        // The largest sample keeps rounding errors in the factor small. It must not be the first
        // or last one, where the fade is 0 and the division below would fail.
        for (std::size_t i = 0; i < n; ++i)
            if (std::fabs(reference[i]) > std::fabs(reference[at])) at = i;
        auto fade = [&](std::size_t i) {
            float f = 1;
            if (i < c.fade_in) f *= static_cast<float>(i) / static_cast<float>(c.fade_in);
            // Counted so that the last sample has distance 0 and fades to exactly 0, just as
            // sample 0 does at the start.
            const std::size_t from_end = n - 1 - i;
            if (from_end < c.fade_out)
                f *= static_cast<float>(from_end) / static_cast<float>(c.fade_out);
            return f;
        };
        // Undoes the fade at that one sample to get the factor the whole tone was scaled by. The
        // check below then holds the other samples to the same factor, so only a wrong shape
        // fails, not a different loudness.
        const float scale = tone[at] / (reference[at] * fade(at));
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(tone[i], reference[i] * fade(i) * scale, 2e-5f) << c.voice << " " << i;
    }
}

TEST(Synthesize, HighTractScalesAtLowRatesStayWithinTheRate) {
    // Formants of 4 x 2900 Hz at 8000 Hz would lie past the Nyquist frequency; limited to 0.45
    // of the rate they still ring, and the result is a finite tone at its usual peak.
    Voice voice{4.0f, 0.3f, 0.1f, 0.2f};
    // The limit is 3600 Hz at the first rate and 2700 Hz at the second, against a wanted 4 x 2900
    // = 11600 Hz.
    for (float rate : {8000.0f, 6000.0f}) {
        const auto s = vocalizer::synthesize_voice(Vowel::A, 100, 0.5f, rate, voice);
        ASSERT_EQ(s.size(), static_cast<std::size_t>(0.5f * rate));
        // A centre between half the rate and the full rate would make sin(w), and with it alpha,
        // negative; a2 = (1 - alpha) / (1 + alpha) then exceeds 1 and the output grows without
        // bound. The limit of 0.45 keeps sin(w) positive.
        for (const float x : s) ASSERT_TRUE(std::isfinite(x));
        EXPECT_NEAR(peak(s), 0.9f, 1e-6f);
        // The limited formants sit at 0.45 of the rate: most energy is up there.
        const double high = vocalizer_test::amplitude(s, 0, s.size(), 0.45 * rate, rate);
        // At 8000 Hz this compares 3600 with 800 Hz. Both are multiples of the 100 Hz pitch, so
        // each lands on a harmonic and neither is low merely for falling between two.
        const double low = vocalizer_test::amplitude(s, 0, s.size(), 0.1 * rate, rate);
        EXPECT_GT(high, low) << rate;
    }
}

TEST(Synthesize, TheVowelsFormantsSitWhereTheTableAndThePresetPutThem) {
    for (const char* name : {"male", "female", "child"}) {
        const Voice voice = *Voice::from_str(name);
        for (const Vowel vowel : {Vowel::A, Vowel::I, Vowel::U}) {
            // Two pitches place the harmonics differently around the same formant, so a peak that
            // merely followed a harmonic would not fit both.
            for (const double f0 : {65.0, 82.0}) {
                const auto tone =
                    vocalizer::synthesize_voice(vowel, static_cast<float>(f0), 1.5f, 44100, voice);
                // The source that drove it, sample for sample.
                vocalizer::Glottis glottis(voice, 44100);
                // Must repeat the tone's own drive, ramp included, because formant_peak divides by
                // this spectrum; a mismatch would pass for filter gain.
                std::vector<float> source(tone.size());
                for (std::size_t i = 0; i < source.size(); ++i)
                    source[i] = glottis.next(static_cast<float>(f0),
                                             std::min(static_cast<float>(i) / 44100 / 0.4f, 1.0f));
                const auto formants = vocalizer::vowel_formants(vowel);
                for (int k = 0; k < 2; ++k) {
                    const double expected = formants[k].frequency * voice.formant_scale;
                    // Skips the first half second, by which time the 0.4 s ramp is complete, and
                    // runs to the end at 66150. For an expected 800 Hz and f0 = 65 the search
                    // covers harmonics 10 to 15 (650 to 975 Hz), plus one neighbour on each side
                    // for the parabola.
                    const double found = vocalizer_test::formant_peak(tone, source, f0, expected,
                                                                      22050, 44100, 44100);
                    EXPECT_NEAR(found / expected, 1.0, 0.06)
                        << name << " " << vocalizer::to_string(vowel) << " F" << k + 1 << " at "
                        << f0 << " Hz: " << found << " for " << expected;
                }
            }
        }
    }
}

}  // namespace
