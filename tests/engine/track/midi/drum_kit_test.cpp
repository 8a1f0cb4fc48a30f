// The drum kit as it sounds: each key's hit rendered through the player, measured by its
// spectrum, and the table's shape (toms climb with their keys, cymbals ring out).

#include "engine/track/midi/drum_kit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/track/midi/song_from_midi.hpp"
#include "engine/track/player/render_layer.hpp"
#include "tests/engine/track/midi/smf_builder.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"

namespace track::midi {
namespace {

using testing::smf;
using testing::Track;

constexpr double rate = 44100;

// The mono sum of one hit of `key` on channel 10, converted and rendered as the player does.
std::vector<float> rendered_hit(int key) {
    const auto converted = song_from_midi(smf(0, 96, {Track().note(0, 9, key, 127, 24)}));
    EXPECT_TRUE(converted);
    if (!converted) return {};
    const auto loaded = player_test::load(converted->document.serialize());
    song::note::Layer layer = loaded.layer("Track 1");
    layer.name = "Track 1";
    const auto stereo =
        player::render_layer(layer, *loaded.bank, std::nullopt, song::Tempo{120, 1, 0});
    EXPECT_TRUE(stereo);
    std::vector<float> mono;
    if (!stereo) return mono;
    for (std::size_t i = 0; i + 1 < stereo->size(); i += 2)
        mono.push_back((*stereo)[i] + (*stereo)[i + 1]);
    return mono;
}

// |X(f)|² of the whole buffer at frequency f.
double power_at(const std::vector<float>& x, double f) {
    double re = 0, im = 0;
    const double step = 2 * std::numbers::pi * f / rate;
    for (std::size_t n = 0; n < x.size(); ++n) {
        re += x[n] * std::cos(step * static_cast<double>(n));
        im -= x[n] * std::sin(step * static_cast<double>(n));
    }
    return re * re + im * im;
}

// The share of the buffer's energy below `limit` Hz (Parseval over the DFT's own bins).
double share_below(const std::vector<float>& x, double limit) {
    const double n = static_cast<double>(x.size());
    double total = 0;
    for (float v : x) total += static_cast<double>(v) * v;
    double below = 0;
    for (std::size_t k = 1; static_cast<double>(k) * rate / n < limit; ++k)
        below += 2 * power_at(x, static_cast<double>(k) * rate / n) / n;
    return below / total;
}

// The frequency of the strongest DFT bin between `low` and `high` Hz.
double peak_between(const std::vector<float>& x, double low, double high) {
    const double spacing = rate / static_cast<double>(x.size());
    double best = 0, best_power = -1;
    for (double f = std::ceil(low / spacing) * spacing; f <= high; f += spacing) {
        const double p = power_at(x, f);
        if (p > best_power) best = f, best_power = p;
    }
    return best;
}

TEST(DrumKit, TheKicksEnergyLiesMostlyBelow200Hz) {
    for (int key : {35, 36}) {
        SCOPED_TRACE(key);
        const std::vector<float> kick = rendered_hit(key);
        ASSERT_GT(kick.size(), 1000u);
        EXPECT_GT(share_below(kick, 200), 0.8);
        EXPECT_LT(peak_between(kick, 20, 2000), 100);
    }
    // A snare is no kick: most of its energy lies above.
    EXPECT_LT(share_below(rendered_hit(38), 200), 0.5);
}

TEST(DrumKit, TheSixTomsClimbWithTheirKeysInside60To250Hz) {
    double previous = 0;
    for (int key : {41, 43, 45, 47, 48, 50}) {
        SCOPED_TRACE(key);
        const double peak = peak_between(rendered_hit(key), 30, 1000);
        EXPECT_GT(peak, 60);
        EXPECT_LT(peak, 250);
        EXPECT_GT(peak, previous * 1.08);  // a tone apart or more: they can be told apart
        previous = peak;
    }
}

TEST(DrumKit, CymbalsRingOutAndShortHitsStayShort) {
    struct Row {
        int key;
        double at_least_seconds;
        double at_most_seconds;
    };
    const Row rows[] = {
        {49, 1.4, 2.0}, {51, 0.9, 1.5}, {57, 1.4, 2.0}, {42, 0.0, 0.3}, {36, 0.2, 0.6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const std::vector<float> hit = rendered_hit(row.key);
        // The last sample louder than -60 dB of the peak.
        float peak = 0;
        for (float v : hit) peak = std::max(peak, std::abs(v));
        std::size_t last = 0;
        for (std::size_t i = 0; i < hit.size(); ++i)
            if (std::abs(hit[i]) > peak * 0.001f) last = i;
        const double seconds = static_cast<double>(last) / rate;
        EXPECT_GE(seconds, row.at_least_seconds);
        EXPECT_LE(seconds, row.at_most_seconds);
    }
    // A crash fades over its whole time rather than holding and stopping.
    const std::vector<float> crash = rendered_hit(49);
    const auto rms = [&](double from, double to) {
        double sum = 0;
        const auto a = static_cast<std::size_t>(from * rate),
                   b = static_cast<std::size_t>(to * rate);
        for (std::size_t i = a; i < b && i < crash.size(); ++i) sum += crash[i] * crash[i];
        return std::sqrt(sum / static_cast<double>(b - a));
    };
    EXPECT_LT(rms(0.6, 0.8), rms(0.0, 0.2) * 0.5);
    EXPECT_GT(rms(0.6, 0.8), 0.0);
}

TEST(DrumKit, KeysOutsideTheKitPlayAShortHihat) {
    for (int key : {0, 34, 82, 127}) {
        const DrumHit hit = drum_hit(static_cast<std::uint8_t>(key));
        EXPECT_EQ(hit.sound, "hihat") << key;
        EXPECT_FALSE(hit.rings_out) << key;
    }
}

}  // namespace
}  // namespace track::midi
