// A feed's producer read as a mixer slot reads it, without the pool: what a seek far ahead
// delivers must be the whole render's samples at that place, whether the stream gets there from
// its start, from checkpoints it laid while playing, or from those a scout laid ahead of it; and
// the scout must cover the whole layer.

#include "engine/track/player/feed_producer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/track/mixer/layer_feed.hpp"
#include "engine/track/player/render_layer.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"

namespace player_test {
namespace {

using track::mixer::LayerFeed;
using track::player::FeedProducer;
using track::player::FeedReading;
using track::player::LayerStream;

// At 120 bpm a beat is 22050 frames: 26 beats are some 13 s, four checkpoint spacings and more.
// The effects remember what came before them (an echo, a reverb, a compressor), so a stream
// cannot skip its notes to get ahead: it must render through or restore.
const std::string document = R"(# Songs
## s
@tempo 120
@layer long

# Sounds
## tone
sine 1
fifth 0.3
@release 0.2

# Layers
## long
@effect echo 0.25 0.5 0.4
@effect reverb 0.5 0.6 0.3 0.01
@effect compressor 0.2 4 0.005 0.1
tone 0 0 1
tone 3 7 2
tone 8 4 0.5
tone 12.5 12 3
tone 17 0 1
tone 21 5 0.25
tone 24 9 2

## hall
@effect reverb 0.9 0.8 0.5 0.02
tone 0 0 1
tone 290 7 1
)";

struct Fixture {
    explicit Fixture(const std::string& name = "long") : loaded(load(document)) {
        const song::Tempo tempo{120, 1.0f, 4};
        const song::note::Layer& layer = loaded.layer(name);
        auto rendered =
            track::player::render_layer_buffer(layer, *loaded.bank, std::nullopt, tempo, {});
        EXPECT_TRUE(rendered);
        whole = std::move(*rendered);
        auto made = LayerStream::create(layer, *loaded.bank, std::nullopt, tempo, {});
        EXPECT_TRUE(made);
        stream.emplace(std::move(*made));
    }
    Loaded loaded;
    std::vector<float> whole;
    std::optional<LayerStream> stream;
};

// Reads `frames` frames from layer frame `at` as a slot does (after a seek there), letting the
// producer render whatever is missing; silence where a block is published without samples.
std::vector<float> read_at(FeedProducer& producer, LayerFeed& feed, std::uint64_t at,
                           std::uint64_t frames) {
    feed.request_seek(at);
    std::vector<float> out;
    std::uint64_t frame = at;
    while (frame < at + frames) {
        (void)producer.refresh();
        const LayerFeed::Reading reading = feed.read(frame);
        if (reading.frames == 0) {
            if (!producer.step()) break;
            continue;
        }
        const std::uint64_t n = std::min(reading.frames, at + frames - frame);
        for (std::uint64_t i = 0; i < 2 * n; ++i)
            out.push_back(reading.samples != nullptr ? reading.samples[i] : 0.0f);
        frame += n;
    }
    return out;
}

bool same_bits(std::span<const float> got, std::span<const float> want) {
    if (got.size() != want.size()) return false;
    return std::ranges::equal(got, want, [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    });
}

TEST(FeedProducer, ASeekFarAheadGivesTheWholeRenderThereHoweverTheStreamGetsThere) {
    Fixture f;
    const std::uint64_t frames = f.whole.size() / 2;
    ASSERT_GT(frames, 4 * FeedProducer::checkpoint_spacing);
    const std::uint64_t read = 3000;
    // Onto a checkpoint's frame, just before and after one, and near the end.
    const std::uint64_t spacing = FeedProducer::checkpoint_spacing;
    const std::vector<std::uint64_t> targets = {3 * spacing, 3 * spacing - 1, 2 * spacing + 1,
                                                frames - read};
    const FeedReading reading{frames, false, 0, std::nullopt};
    // Its own checkpoints; a scout's; those of another producer of the same layer that has been
    // further (a reload's new stream of an unchanged layer).
    enum class Way { Own, Scouted, Adopted };
    for (const Way way : {Way::Own, Way::Scouted, Way::Adopted}) {
        for (const std::uint64_t target : targets) {
            auto feed = std::make_shared<LayerFeed>(0);
            FeedProducer producer(feed, *f.stream, reading, 1000);
            // A little of the start first, as playback does.
            (void)read_at(producer, *feed, 0, 5000);
            if (way == Way::Scouted) {
                producer.set_scouting(true);
                while (producer.scout()) {
                }
                EXPECT_FALSE(producer.wants_scout());
            }
            if (way == Way::Adopted) {
                const Fixture again;
                auto donor_feed = std::make_shared<LayerFeed>(0);
                FeedProducer donor(donor_feed, *again.stream, reading, 4096);
                (void)read_at(donor, *donor_feed, frames - read, read);
                producer.take_checkpoints(donor);
                EXPECT_EQ(producer.checkpoint_reach(), donor.checkpoint_reach());
                EXPECT_GT(producer.checkpoint_reach(), frames - 2 * spacing);
            }
            const std::vector<float> got = read_at(producer, *feed, target, read);
            const std::span<const float> want(f.whole.data() + 2 * target, 2 * read);
            EXPECT_TRUE(same_bits(got, want)) << "to " << target << ", way " << int(way);
            // And back, where the stream restores what it or the scout laid.
            const std::vector<float> back = read_at(producer, *feed, spacing + 17, read);
            EXPECT_TRUE(same_bits(
                back, std::span<const float>(f.whole.data() + 2 * (spacing + 17), 2 * read)))
                << "back from " << target;
        }
    }
}

TEST(FeedProducer, TheScoutLaysCheckpointsOverTheWholeLayerAndOnlyWhenAsked) {
    Fixture f;
    const std::uint64_t frames = f.whole.size() / 2;
    auto feed = std::make_shared<LayerFeed>(0);
    FeedProducer producer(feed, *f.stream, FeedReading{frames, false, 0, std::nullopt}, 4096);
    EXPECT_FALSE(producer.wants_scout());
    EXPECT_FALSE(producer.scout());
    const std::size_t before = producer.checkpoint_bytes();
    producer.set_scouting(true);
    int steps = 0;
    while (producer.scout()) ++steps;
    // Steps of at most `scout_frames` each, through every frame of the layer.
    EXPECT_GE(static_cast<std::uint64_t>(steps) * FeedProducer::scout_frames, frames);
    EXPECT_GT(producer.checkpoint_reach(), frames - FeedProducer::checkpoint_spacing);
    EXPECT_GT(producer.checkpoint_bytes(), before);
    // Turned off and on again there is nothing left to do.
    producer.set_scouting(false);
    producer.set_scouting(true);
    EXPECT_FALSE(producer.scout());
}

TEST(FeedProducer, ALongLayerWithLargeCheckpointsKeepsThemWithinTheirBytes) {
    // Two and a half minutes under a long reverb: each checkpoint holds its delay lines.
    Fixture f("hall");
    const std::uint64_t frames = f.whole.size() / 2;
    auto feed = std::make_shared<LayerFeed>(0);
    FeedProducer producer(feed, *f.stream, FeedReading{frames, false, 0, std::nullopt}, 4096);
    producer.set_scouting(true);
    while (producer.scout()) {
    }
    EXPECT_LE(producer.checkpoint_bytes(), FeedProducer::max_checkpoint_bytes);
    // Thinned, not dropped: the far end is still close to a checkpoint.
    EXPECT_GT(producer.checkpoint_reach(), frames / 2);
    const std::uint64_t target = frames - 4000;
    const std::vector<float> got = read_at(producer, *feed, target, 3000);
    EXPECT_TRUE(same_bits(got, std::span<const float>(f.whole.data() + 2 * target, 6000)));
}

}  // namespace
}  // namespace player_test
