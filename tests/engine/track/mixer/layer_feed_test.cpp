// A mixer slot read through a feed: published blocks play exactly as the same samples in a whole
// buffer; a block not yet published makes a real-time mixer play silence without moving on; a
// seek skips every block published before it.

#include "engine/track/mixer/layer_feed.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/engine/track/mixer/mix_rig.hpp"

namespace {

using namespace mixer_test;
using namespace std::chrono_literals;

constexpr std::size_t layer_frames = 10;

// A mixer over one slot of `layer_frames` numbered frames read through a feed, and the same slot
// from a whole buffer, which gives the samples the fed one must give.
struct FedAndWhole {
    FedAndWhole()
        : feed(std::make_shared<LayerFeed>(0)),
          fed(make_rig(layers_of(MixerLayer(feed, layer_frames, false, 0, 0)), {0.5f})),
          whole(make_rig(layers_of(MixerLayer(samples, false, 0, 0)), {0.5f})) {}

    static std::vector<MixerLayer> layers_of(MixerLayer layer) {
        std::vector<MixerLayer> layers;
        layers.push_back(std::move(layer));
        return layers;
    }
    void publish(std::uint64_t first, std::uint32_t frames, bool silent = false,
                 std::uint32_t epoch = 0) {
        feed->publish(
            FeedBlock{first, frames, epoch, silent ? nullptr : samples.data() + 2 * first});
    }

    std::vector<float> samples = numbered(layer_frames);
    std::shared_ptr<LayerFeed> feed;
    MixRig fed;
    MixRig whole;
};

TEST(FedSlot, PlaysItsBlocksAsTheWholeBufferAcrossBlockEdgesAndSilentBlocks) {
    FedAndWhole rig;
    // Frames 6 and 7 are silent in the fed slot's block: zero them in the reference too.
    std::vector<float> heard = rig.samples;
    std::fill(heard.begin() + 12, heard.begin() + 16, 0.0f);
    MixRig reference = make_rig(FedAndWhole::layers_of(MixerLayer(heard, false, 0, 0)), {0.5f});
    rig.publish(0, 1);
    rig.publish(1, 5);
    rig.publish(6, 2, true);
    rig.publish(8, 2);
    for (std::size_t request : {1u, 3u, 8u, 20u}) {
        std::vector<float> fed(request);
        std::vector<float> whole(request);
        EXPECT_EQ(rig.fed.mix.fill(fed), reference.mix.fill(whole));
        EXPECT_EQ(fed, whole) << request;
    }
    EXPECT_EQ(rig.fed.mix.position(), reference.mix.position());
    // Every block has been passed and released.
    EXPECT_EQ(rig.feed->released(), 3u);
}

// What a starved mixer plays when its blocks come: the interleaved frames faded in, frame f at
// (f + 1) / 220 of its level, so that the sound does not step back in.
std::vector<float> faded_in(std::vector<float> frames) {
    for (std::size_t f = 0; 2 * f < frames.size(); ++f) {
        const float gain = static_cast<float>(f + 1) / 220.0f;
        frames[2 * f] *= gain;
        frames[2 * f + 1] *= gain;
    }
    return frames;
}

TEST(FedSlot, AStarvedRealTimeMixerPlaysSilenceAndKeepsItsPosition) {
    FedAndWhole rig;
    // An odd request: the silent frame whose left closes it owes its (silent) right.
    std::vector<float> out(9, 1.0f);
    EXPECT_EQ(rig.fed.mix.fill(out), out.size());
    EXPECT_EQ(out, std::vector<float>(9, 0.0f));
    EXPECT_EQ(rig.fed.mix.position(), 0u);
    EXPECT_EQ(rig.fed.shared->starved_count(), 1u);

    // Three frames arrive: they play, fading in, then silence again up to the request's end.
    rig.publish(0, 3);
    std::vector<float> expected(6);
    rig.whole.mix.fill(expected);
    expected = faded_in(expected);
    std::fill(out.begin(), out.end(), 1.0f);
    EXPECT_EQ(rig.fed.mix.fill(out), out.size());
    EXPECT_EQ(out[0], 0.0f);  // the right owed
    EXPECT_EQ(std::vector<float>(out.begin() + 1, out.begin() + 7), expected);
    EXPECT_EQ(std::vector<float>(out.begin() + 7, out.end()), std::vector<float>(2, 0.0f));
    EXPECT_EQ(rig.fed.mix.position(), 3u);
    EXPECT_EQ(rig.fed.shared->starved_count(), 2u);

    // Frame by frame the same: a silent frame and no progress.
    EXPECT_EQ(rig.fed.mix.next(), 0.0f);
    EXPECT_EQ(rig.fed.mix.next(), 0.0f);
    EXPECT_EQ(rig.fed.mix.position(), 3u);
    EXPECT_EQ(rig.fed.shared->starved_count(), 3u);
}

TEST(FedSlot, ASeekSkipsTheBlocksPublishedBeforeIt) {
    FedAndWhole rig;
    rig.publish(0, 10);
    ASSERT_TRUE(rig.fed.mix.try_seek(std::chrono::microseconds(4 * 1'000'000 / 44100 + 1)));
    EXPECT_EQ(rig.feed->requested_epoch(), 1u);
    EXPECT_EQ(rig.feed->requested_position(), 4u);
    std::vector<float> out(4, 1.0f);
    rig.fed.mix.fill(out);
    // The block holds frame 4, but from before the seek: not played.
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
    EXPECT_EQ(rig.feed->released(), 1u);
    rig.publish(4, 6, false, 1);
    ASSERT_TRUE(rig.whole.mix.try_seek(std::chrono::microseconds(4 * 1'000'000 / 44100 + 1)));
    std::vector<float> expected(12);
    std::vector<float> fed(12);
    rig.whole.mix.fill(expected);
    rig.fed.mix.fill(fed);
    EXPECT_EQ(fed, faded_in(expected)) << "after the silence of the seek, the sound fades in";
}

TEST(FedSlot, AMixerThatWaitsGetsEveryBlockFromAnotherThread) {
    FedAndWhole rig;
    rig.fed.mix.set_waits_for_blocks(true);
    std::thread producer([&] {
        for (std::uint64_t first = 0; first < layer_frames; first += 3) {
            std::this_thread::sleep_for(1ms);
            rig.publish(first, static_cast<std::uint32_t>(
                                   std::min<std::uint64_t>(3, layer_frames - first)));
        }
    });
    std::vector<float> fed(2 * layer_frames);
    std::vector<float> whole(2 * layer_frames);
    EXPECT_EQ(rig.fed.mix.fill(fed), fed.size());
    rig.whole.mix.fill(whole);
    producer.join();
    EXPECT_EQ(fed, whole);
    EXPECT_EQ(rig.fed.shared->starved_count(), 0u);
}

}  // namespace
