// Long notes of the layer renderer keep their pitch and their modulation's rate: a sampler's
// read position and the tremolo effect's phase once were floats that lost whole samples (and
// whole steps) after some minutes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/track/player/effect_chain.hpp"
#include "engine/track/player/sampler.hpp"
#include "tests/common/pitch_meter.hpp"

namespace {

namespace fx = song::note::effect;
using track::player::effects::EffectChain;

constexpr double tolerance_cents = 0.1;
constexpr std::uint64_t rate = 44100;

TEST(HeldPitch, SamplerReadsInTunePastTheFramesAFloatCounts) {
    // A sample of exactly 100 samples a period, read at each rate past 2^24 output frames (where
    // a float frame count has lost its last bit) and near the start.
    constexpr std::size_t period = 100;
    constexpr std::uint64_t far = (std::uint64_t{1} << 24) + 12345;
    constexpr std::size_t length = rate / 2;
    std::vector<float> cycle(period);
    for (std::size_t k = 0; k < period; ++k)
        cycle[k] = static_cast<float>(std::sin(2 * M_PI * static_cast<double>(k) / period));
    for (const float r : {0.5f, 1.0f, 1.5f}) {
        std::vector<float> samples(static_cast<std::size_t>(static_cast<double>(far + length) * r) +
                                   period);
        for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = cycle[k % period];
        for (const std::uint64_t first : {std::uint64_t{rate}, far}) {
            std::vector<float> out(length);
            track::player::resample_range(samples, r, {{0, 1}}, 1, first, out);
            const double wanted = static_cast<double>(rate) / period * r;
            const auto found = test_pitch::frequency(out);
            ASSERT_TRUE(found) << "rate " << r << " from frame " << first;
            EXPECT_LT(std::fabs(test_pitch::cents(*found, wanted)), tolerance_cents)
                << "rate " << r << " from frame " << first << " reads " << *found << " Hz";
            // Each sample lies where its exact position puts it, within the interpolation's own
            // error.
            double worst = 0;
            for (std::size_t j = 0; j < out.size(); ++j) {
                const double position = static_cast<double>(first + j) * r;
                const double ideal = std::sin(2 * M_PI * position / period);
                worst = std::max(worst, std::fabs(out[j] - ideal));
            }
            EXPECT_LT(worst, 1e-3) << "rate " << r << " from frame " << first;
        }
    }
}

TEST(HeldPitch, TheTremoloEffectKeepsItsRateForAnHour) {
    for (const float tremolo_rate : {2.5f, 5.0f, 13.0f}) {
        const std::vector<song::note::Effect> effects = {{fx::Tremolo{tremolo_rate, 0.8f}}};
        for (const double seconds : {1.0, 600.0, 3598.0}) {
            EffectChain chain(effects, rate, {}, 0);
            ASSERT_TRUE(chain.history_free());
            chain.skip(static_cast<std::uint64_t>(seconds * rate));
            // Two seconds of a constant signal: the output is the gain itself, centred on 0.
            std::vector<float> buffer(2 * 2 * rate, 1.0f);
            chain.process(buffer);
            std::vector<float> gain(2 * rate);
            for (std::size_t f = 0; f < gain.size(); ++f)
                gain[f] = buffer[2 * f] - (1.0f - 0.8f + 0.4f);
            const auto found = test_pitch::frequency(gain);
            ASSERT_TRUE(found) << tremolo_rate << " Hz after " << seconds << " s";
            EXPECT_LT(std::fabs(test_pitch::cents(*found, tremolo_rate)), tolerance_cents)
                << tremolo_rate << " Hz after " << seconds << " s reads " << *found;
        }
    }
}

}  // namespace
