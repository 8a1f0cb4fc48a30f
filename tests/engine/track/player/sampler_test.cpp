#include "engine/track/player/sampler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "engine/track/player/render_layer.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

using song::sound::SampleZone;
using track::player::load_sample;
using track::player::resample_with_volume;
using track::player::resolve_path;
using track::player::SampleCache;
using track::player::select_zone;

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(Sampler, ZoneChoice) {
    const std::vector<SampleZone> zones = {{"low", 0, 4}, {"mid", 8, 12}, {"high", 16, 20}};
    const struct {
        float pitch;
        const char* zone;
    } cases[] = {
        {2, "low"},   {4, "low"},   {8, "mid"},  // inside, edges inclusive
        {5, "low"},   {7, "mid"},                // between: the nearer edge
        {6, "low"},   {14, "mid"},               // equally near: the earlier zone
        {-30, "low"}, {99, "high"},              // outside every zone
    };
    for (const auto& c : cases) {
        const SampleZone* zone = select_zone(zones, c.pitch);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->path, c.zone) << c.pitch;
    }
    EXPECT_EQ(select_zone({}, 0), nullptr);
    // A zone without a range covers everything, but an earlier zone that holds the pitch wins.
    const std::vector<SampleZone> with_all = {{"one", 1, 1}, {"all", -inf, inf}};
    EXPECT_EQ(select_zone(with_all, 1)->path, "one");
    EXPECT_EQ(select_zone(with_all, -1000)->path, "all");
}

TEST(Sampler, PathsResolveAgainstTheDocumentFolder) {
    EXPECT_EQ(resolve_path(std::filesystem::path("/songs"), "kit/kick.wav"),
              std::filesystem::path("/songs/kit/kick.wav"));
    EXPECT_EQ(resolve_path(std::filesystem::path("/songs"), "/abs/kick.wav"),
              std::filesystem::path("/abs/kick.wav"));
    EXPECT_EQ(resolve_path(std::nullopt, "kick.wav"), std::filesystem::path("kick.wav"));
}

TEST(Sampler, ResampleInterpolatesHoldsTheLastSampleAndAppliesTheCurve) {
    const std::vector<float> samples = {0, 1, 2, 3};
    EXPECT_THAT(resample_with_volume(samples, 1, {{0, 1}}, 1), testing::ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(resample_with_volume(samples, 0.5f, {{0, 1}}, 2),
                testing::ElementsAre(0, 1, 2, 3, 4, 5, 6, 6));
    EXPECT_THAT(resample_with_volume(samples, 3, {{0, 1}}, 1), testing::ElementsAre(0));
    // A gain ramp from 1 to 0 over the output, read at i / n.
    EXPECT_THAT(resample_with_volume(std::vector<float>{1, 1, 1, 1}, 1, {{0, 1}, {1, 0}}, 1),
                testing::ElementsAre(1, 0.75f, 0.5f, 0.25f));
    EXPECT_TRUE(resample_with_volume(std::vector<float>{}, 1, {{0, 1}}, 1).empty());
}

TEST(Sampler, AnySplitOfTheResampledFramesGivesTheSameSamples) {
    std::vector<float> samples(1000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            std::sin(static_cast<float>(i) * 0.07f) * (1.0f - 0.0007f * static_cast<float>(i));
    const std::vector<std::vector<song::WavePoint>> curves = {
        {{0, 0.8f}}, {{0, 0}, {0.3f, 1, true, false}, {1, 0.2f, false, true}}};
    for (const float rate : {1.0f, 0.5f, 1.37f, 3.0f}) {
        for (const auto& curve : curves) {
            const std::vector<float> want =
                track::player::resample_with_volume(samples, rate, curve, 0.9f);
            for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{256}}) {
                std::vector<float> got(want.size());
                for (std::size_t first = 0; first < got.size(); first += piece) {
                    const std::size_t n = std::min(piece, got.size() - first);
                    track::player::resample_range(samples, rate, curve, 0.9f, first,
                                                  std::span<float>(got).subspan(first, n));
                }
                EXPECT_EQ(got, want) << "rate " << rate << ", pieces of " << piece;
            }
        }
    }
}

class SampleFiles : public track::testing::TempDirTest {};

TEST_F(SampleFiles, LoadingCachesByPathAndReportsOpenAndDecodeFailures) {
    player_test::write_wav(dir / "tone.wav", {0.5f, -0.5f, 0.25f});
    write("junk.wav", "this is no audio");
    SampleCache cache;
    auto first = load_sample(cache, dir / "tone.wav");
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ((*first)->size(), 3u);
    auto again = load_sample(cache, dir / "tone.wav");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get(), first->get());

    auto missing = load_sample(cache, dir / "missing.wav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "could not open audio file '" +
                                             (dir / "missing.wav").string() +
                                             "': No such file or directory");
    auto folder = load_sample(cache, dir);
    ASSERT_FALSE(folder);
    EXPECT_THAT(folder.error().message(), testing::EndsWith("': Is a directory"));
    auto junk = load_sample(cache, dir / "junk.wav");
    ASSERT_FALSE(junk);
    EXPECT_THAT(junk.error().message(),
                testing::StartsWith("could not decode audio file '" + (dir / "junk.wav").string()));
}

TEST_F(SampleFiles, ANoteAtTheNaturalPitchPlaysTheSampleAtRateOne) {
    std::vector<float> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % 100) / 200.0f;
    std::filesystem::create_directories(dir / "kit");
    player_test::write_wav(dir / "kit" / "ramp.wav", ramp);
    const auto doc = player_test::load(
        "# Songs\n## s\n@layer a\n"
        "# Sounds\n## smp\n@sample \"kit/ramp.wav\"\n@volume 0.5\n"
        "# Layers\n## a\n@pan -1\nsmp 1 0 1\n## b\nsmp 0 12 1\n"
        "## slow\nsmp 0 -1000 1\n## slow_loop\n@loop 1\nsmp 0 -1000 1\n");
    const song::Tempo tempo{60, 1, 0};  // one beat per second
    auto a = track::player::render_layer(doc.layer("a"), *doc.bank, dir, tempo);
    ASSERT_TRUE(a) << a.error().message();
    ASSERT_EQ(player_test::frames(*a), 44100u + ramp.size());
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // Left only; the decoder's 16-bit rounding is all that differs.
        EXPECT_NEAR((*a)[2 * (44100 + i)], ramp[i] * 0.5f, 1e-4f) << i;
        EXPECT_EQ((*a)[2 * (44100 + i) + 1], 0.0f);
    }
    // An octave up plays twice as fast.
    auto b = track::player::render_layer(doc.layer("b"), *doc.bank, dir, tempo);
    ASSERT_TRUE(b);
    EXPECT_EQ(player_test::frames(*b), ramp.size() / 2);

    // Played absurdly slowly the sample would outlast an hour; a loop cuts it to its length.
    song::note::Layer slow = doc.layer("slow");
    slow.name = "slow";
    auto too_long = track::player::render_layer(slow, *doc.bank, dir, tempo);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().message(), "layer 'slow' would be longer than one hour of audio");
    auto cut = track::player::render_layer(doc.layer("slow_loop"), *doc.bank, dir, tempo);
    ASSERT_TRUE(cut);
    EXPECT_EQ(player_test::frames(*cut), 44100u);
}

}  // namespace
