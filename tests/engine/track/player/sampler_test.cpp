#include "engine/track/player/sampler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "engine/track/player/render_layer.hpp"
#include "engine/track/player/stereo_mix.hpp"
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

TEST(Sampler, LoadingCachesByPathAndMapsTheLoadersTwoFailures) {
    player_test::MemorySamples files;
    files.files["/s/a.wav"] = {1, 2, 3};
    files.undecodable["/s/bad.wav"] = "not an audio file";
    SampleCache cache;
    auto first = load_sample(cache, files, "/s/a.wav");
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(**first, (std::vector<float>{1, 2, 3}));
    auto again = load_sample(cache, files, "/s/a.wav");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get(), first->get());
    EXPECT_EQ(files.loads(), 1);
    // The cache goes by the path's text: another spelling of it is loaded on its own.
    files.files["/s/./a.wav"] = {4};
    auto spelled = load_sample(cache, files, "/s/./a.wav");
    ASSERT_TRUE(spelled);
    EXPECT_EQ(**spelled, std::vector<float>{4});
    EXPECT_EQ(files.loads(), 2);

    auto missing = load_sample(cache, files, "/s/none.wav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), track::player::PlayerError(track::player::PlayerError::OpenAudio{
                                   "/s/none.wav", "No such file or directory"}));
    EXPECT_EQ(missing.error().message(),
              "could not open audio file '/s/none.wav': No such file or directory");
    auto bad = load_sample(cache, files, "/s/bad.wav");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "could not decode audio file '/s/bad.wav': not an audio file");
    // A failure is not kept: the next render asks again.
    const int before = files.loads();
    EXPECT_FALSE(load_sample(cache, files, "/s/bad.wav"));
    EXPECT_EQ(files.loads(), before + 1);
}

TEST(Sampler, NotesPlayTheirFileFromMemoryAtTheirRateAndEachRenderLoadsItOnce) {
    auto files = std::make_shared<player_test::MemorySamples>();
    std::vector<float> ramp(1001);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % 100) / 200.0f;
    files->files["/songs/kit/ramp.wav"] = ramp;
    files->files["/abs/one.wav"] = {0.75f};
    const auto doc = player_test::load(
        "# Songs\n## s\n@layer a\n"
        "# Sounds\n## smp\n@sample \"kit/ramp.wav\"\n@volume 0.5\n"
        "## abs\n@sample \"/abs/one.wav\"\n"
        "# Layers\n## a\n@pan -1\nsmp 0 0 1\nsmp 1 12 1\nsmp 2 -12 1\n"
        "## lone\nabs 0 0 1\n",
        files);
    const song::Tempo tempo{60, 1, 0};  // one beat per second
    auto a = track::player::render_layer(doc.layer("a"), *doc.bank, "/songs", tempo);
    ASSERT_TRUE(a) << a.error().message();
    // Three notes of one file: one load.
    EXPECT_EQ(files->loads(), 1);
    // The octave down starts at beat 2 and lasts twice the file: floor(1001 / 0.5) frames.
    ASSERT_EQ(player_test::frames(*a), 2 * 44100u + 2002u);
    const float left = track::player::voices::pan_gains(-1).left;
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // At pitch 0 every sample as it is; nothing on the right.
        ASSERT_EQ((*a)[2 * i], ramp[i] * 0.5f * left) << i;
        ASSERT_EQ((*a)[2 * i + 1], 0.0f) << i;
    }
    for (std::size_t i = 0; i < ramp.size() / 2; ++i)  // an octave up: every second sample
        ASSERT_EQ((*a)[2 * (44100 + i)], ramp[2 * i] * 0.5f * left) << i;
    EXPECT_EQ((*a)[2 * (44100 + ramp.size() / 2)], 0.0f);
    for (std::size_t i = 0; i + 2 < 2002; i += 2) {  // an octave down: halfway between samples
        const std::size_t k = i / 2;
        ASSERT_EQ((*a)[2 * (2 * 44100 + i)], ramp[k] * 0.5f * left) << i;
        const float between = ramp[k] + (ramp[k + 1] - ramp[k]) * 0.5f;
        ASSERT_EQ((*a)[2 * (2 * 44100 + i + 1)], between * 0.5f * left) << i;
    }
    // The next render loads the file again: the cache lives for one render.
    ASSERT_TRUE(track::player::render_layer(doc.layer("a"), *doc.bank, "/songs", tempo));
    EXPECT_EQ(files->loads(), 2);
    // An absolute path is taken as it is; without a base directory a relative one is too.
    auto lone = track::player::render_layer(doc.layer("lone"), *doc.bank, "/songs", tempo);
    ASSERT_TRUE(lone) << lone.error().message();
    EXPECT_EQ(player_test::frames(*lone), 1u);
    auto unrooted = track::player::render_layer(doc.layer("a"), *doc.bank, std::nullopt, tempo);
    ASSERT_FALSE(unrooted);
    EXPECT_EQ(unrooted.error().message(),
              "could not open audio file 'kit/ramp.wav': No such file or directory");
}

}  // namespace
