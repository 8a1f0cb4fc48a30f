/*
 * Checks conversion between two fixed sample rates: the length of the output, its accuracy on a
 * tone, and the settings that are refused. A generated stereo sine is fed piece by piece to a new
 * resampler, which appends to one output vector and is told which piece is the last. The results
 * are compared with the length expected from the rates, with a run split differently, or with the
 * same sine generated directly at the target rate.
 */
#include "platform/resample/fixed_resampler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using platform::resample::FixedResampler;

std::vector<float> sine(std::size_t frames, double hz, unsigned rate) {
    std::vector<float> samples(2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const auto x = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * f / rate));
        samples[2 * f] = x;
        // The second channel is the first one negated, so swapped or mixed channels would show in
        // a comparison.
        samples[2 * f + 1] = -x;
    }
    return samples;
}

// Here piece counts stereo frames, so each call passes up to 2 * piece samples. With 441 frames
// and a piece of 97, four full pieces are followed by one of 53.
std::vector<float> convert(unsigned from, unsigned to, const std::vector<float>& in,
                           std::size_t piece) {
    auto resampler = FixedResampler::create(2, from, to);
    EXPECT_TRUE(resampler.has_value());
    std::vector<float> out;
    std::size_t at = 0;
    // The body runs at least once, so an empty input still makes one call with last set.
    do {
        const std::size_t n = std::min(2 * piece, in.size() - at);
        const bool last = at + n == in.size();
        EXPECT_TRUE(resampler->convert(std::span<const float>(in.data() + at, n), last, out));
        at += n;
    } while (at < in.size());
    return out;
}

TEST(FixedResampler, TheWholeStreamHasTheScaledLengthHowEverItIsSplit) {
    for (const auto& [from, to] : {std::pair{44100u, 48000u}, std::pair{48000u, 44100u}}) {
        for (const std::size_t frames : {0u, 1u, 441u, 44100u + 3u}) {
            const std::vector<float> in = sine(frames, 1000, from);
            // A piece of frames + 1 is longer than the input, so everything goes through in a
            // single call.
            const std::vector<float> whole = convert(from, to, in, frames + 1);
            // For 441 frames from 44100 to 48000 this is 480 frames, or 960 samples. A single
            // frame gives 1.088, rounded to 1.
            EXPECT_EQ(whole.size(), 2 * static_cast<std::size_t>(
                                            std::llround(static_cast<double>(frames) * to / from)))
                << from << " -> " << to << ", " << frames;
            EXPECT_EQ(convert(from, to, in, 97), whole) << from << " -> " << to << ", " << frames;
        }
    }
}

TEST(FixedResampler, AToneKeepsItsPitchAndLevel) {
    const std::vector<float> out = convert(44100, 48000, sine(44100, 1000, 44100), 4096);
    ASSERT_EQ(out.size(), 2u * 48000);
    // Against the same tone made at 48 kHz, away from the ends.
    const std::vector<float> want = sine(48000, 1000, 48000);
    double worst = 0;
    // Indices count interleaved samples, so this skips the first and the last 1000 frames.
    for (std::size_t i = 2 * 1000; i < 2 * 47000; ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(out[i] - want[i])));
    EXPECT_LT(worst, 1e-3);
}

TEST(FixedResampler, RatesItCannotTakeAreRefused) {
    EXPECT_FALSE(FixedResampler::create(2, 0, 48000).has_value());
    EXPECT_FALSE(FixedResampler::create(0, 44100, 48000).has_value());
    EXPECT_FALSE(FixedResampler::create(2, 1000, 300000).has_value());
}

}  // namespace
