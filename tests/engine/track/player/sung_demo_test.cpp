// The singing demo in examples/: its solo line, rendered as the player renders it, sings every
// held note on its pitch.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/track/player/render_layer.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

// The fundamental of a mono stretch: the shortest lag (80 Hz .. 1 kHz) whose normalised
// autocorrelation peaks within 5 % of the strongest (a period repeats at every multiple of
// itself), refined by a parabola.
double fundamental(const std::vector<float>& mono, std::size_t from, std::size_t count) {
    auto correlation = [&](std::size_t lag) {
        double sum = 0, a = 0, b = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            sum += mono[i] * mono[i + lag];
            a += mono[i] * mono[i];
            b += mono[i + lag] * mono[i + lag];
        }
        return sum / std::sqrt(a * b);
    };
    std::size_t best = 44;
    double best_r = -1;
    std::vector<double> r(552, 0.0);
    for (std::size_t lag = 44; lag <= 551; ++lag) {
        r[lag] = correlation(lag);
        if (r[lag] > best_r) {
            best_r = r[lag];
            best = lag;
        }
    }
    for (std::size_t lag = 45; lag < best; ++lag) {
        if (r[lag] >= 0.95 * best_r && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            best = lag;
            break;
        }
    }
    const double shift =
        0.5 * (r[best - 1] - r[best + 1]) / (r[best - 1] - 2 * r[best] + r[best + 1]);
    return 44100.0 / (static_cast<double>(best) + shift);
}

TEST(SungDemo, TheSoloSingsOnItsPitches) {
    std::ifstream file(std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "examples" /
                       "harbour-hymn.track");
    std::stringstream text;
    text << file.rdbuf();
    const player_test::Loaded d = player_test::load(text.str());
    const song::Tempo tempo{76, 1, 0};
    auto solo = track::player::render_layer(d.layer("solo"), *d.bank, std::nullopt, tempo);
    ASSERT_TRUE(solo) << solo.error().message();
    std::vector<float> mono(solo->size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (*solo)[2 * i] + (*solo)[2 * i + 1];

    // The held notes without glides: (start beat, beats, pitch in steps above A 440).
    struct Held {
        float start, beats, pitch;
    };
    const Held notes[] = {{0, 1, 4},    {2, 1, 0},  {3, 1.5f, 4}, {5, 1, 5},
                          {8, 3.5f, 0}, {12, 1, 7}, {13, 1, 9},   {18, 1, 2}};
    for (const Held& n : notes) {
        // The middle half of the note, where its vowel sounds.
        const double start = tempo.seconds_at(n.start + n.beats * 0.3f) * 44100;
        const double length = n.beats * 0.4 * 60 / 76 * 44100;
        const double expected = 440 * std::exp2(n.pitch / 12);
        const double found =
            fundamental(mono, static_cast<std::size_t>(start), static_cast<std::size_t>(length));
        EXPECT_NEAR(found / expected, 1.0, 0.015)
            << "beat " << n.start << ": " << found << " Hz for " << expected;
    }
}

}  // namespace
