// A long sung vowel keeps its pitch: the glottal source's phase stays within one cycle, so the
// pitch read at the end of a minute is the one read at its start.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vocalizer/sing.hpp"

namespace {

using vocalizer::Vowel;
using vocalizer::sing::Note;

// The period, in samples, of the stretch of `length` samples from `from`: the lag of about a
// quarter second of whole periods at which the stretch best matches itself, refined between
// samples with a parabola, divided by the periods in it.
double period_at(const std::vector<float>& x, std::size_t from, std::size_t length, double guess) {
    const double cycles = std::round(11025.0 / guess);
    const auto centre = static_cast<long>(std::lround(cycles * guess));
    auto match = [&](long lag) {
        double sum = 0;
        for (std::size_t i = 0; i < length; ++i)
            sum += static_cast<double>(x[from + i]) * x[from + i + static_cast<std::size_t>(lag)];
        return sum;
    };
    long best = centre;
    for (long lag = centre - 4; lag <= centre + 4; ++lag)
        if (match(lag) > match(best)) best = lag;
    const double a = match(best - 1);
    const double b = match(best);
    const double c = match(best + 1);
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return (static_cast<double>(best) + shift) / cycles;
}

TEST(HeldPitch, ASungVowelHoldsItsPitchForAMinute) {
    vocalizer::Voice voice;
    voice.vibrato = 0;
    voice.breathiness = 0;
    for (const float hz : {110.0f, 220.0f, 392.0f}) {
        const std::vector<Note> notes = {{hz, hz, 60.0f, Vowel::A, true}};
        const std::vector<float> sung = vocalizer::sing::sing(notes, voice, 44100.0f);
        ASSERT_EQ(sung.size(), 60u * 44100u);
        for (const double seconds : {1.0, 30.0, 58.5}) {
            const double period =
                period_at(sung, static_cast<std::size_t>(seconds * 44100), 22050, 44100.0 / hz);
            const double cents = 1200.0 * std::log2(44100.0 / period / hz);
            EXPECT_LT(std::fabs(cents), 0.1) << hz << " Hz at " << seconds << " s";
        }
    }
}

}  // namespace
