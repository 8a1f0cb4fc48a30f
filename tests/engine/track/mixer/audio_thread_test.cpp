// The mixer runs on the audio thread, which must not allocate or free memory.

#include <gtest/gtest.h>

#include <vector>

#include "engine/track/mixer/master_mix.hpp"
#include "tests/common/allocation_watch.hpp"
#include "tests/engine/track/mixer/mix_rig.hpp"

namespace {

using namespace mixer_test;
using allocation_watch::allocations;
using allocation_watch::frees;
using Watch = allocation_watch::AllocationWatch;

// Lengths grow by 7 frames and loop starts by 1 from layer to layer, so the layers wrap at
// different frames.
std::vector<MixerLayer> looping_layers(std::size_t count, std::size_t frames) {
    std::vector<MixerLayer> layers;
    for (std::size_t i = 0; i < count; ++i)
        layers.emplace_back(constant(frames + 7 * i, 0.01f, 0.02f), true, i, 0);
    return layers;
}

TEST(MasterMixOnTheAudioThread, NeitherAllocatesNorFreesThroughHandoverAndStingers) {
    // The last argument is the handoff frame. At 512 frames a block, the 40 blocks below cover
    // 20480 frames and pass frame 5000 well inside the watched part.
    MixRig rig = make_rig(looping_layers(16, 3000), std::vector<float>(16, 0.5f), 0, {}, 5000);
    auto [retire, graveyard] = common::retire_channel();
    rig.mix.set_retire_sender(retire);
    rig.shared->set_expects_follower(true);

    MixRig follower = make_rig(looping_layers(16, 2000), std::vector<float>(16, 0.5f));
    StingerSender follower_stingers = follower.stingers;
    ASSERT_TRUE(rig.followers.send(std::move(follower.mix)).has_value());
    // The stinger at 4990 lasts 50 frames and would end at 5040, so it is still sounding at the
    // handoff; the other two finish before it.
    for (std::uint64_t start : {0u, 100u, 4990u})
        ASSERT_TRUE(rig.stingers.send(PendingStinger{constant(50, 0.1f, 0.1f), start}).has_value());
    ASSERT_TRUE(follower_stingers.send(PendingStinger{constant(50, 0.1f, 0.1f), 10}).has_value());

    // Allocated before the watch starts, as are the mixers, stingers and channels; only the
    // mixer's own work falls inside the watched scope.
    std::vector<float> block(2 * 512);
    std::size_t produced = 0;
    {
        Watch watch;
        for (int i = 0; i < 40; ++i) produced += rig.mix.fill(block);
        rig.shared->set_layer_volume(3, 0.0f);
        rig.mix.try_seek(std::chrono::seconds(1)).value();
        for (int i = 0; i < 4; ++i) produced += rig.mix.fill(block);
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(frees, 0u);
    }
    EXPECT_EQ(produced, 44u * block.size());
    // The follower's mixer was moved into the channel, but follower.shared still points at its
    // shared state, which shows that the follower has taken over.
    EXPECT_EQ(rig.mix.shared(), follower.shared);
    // Two finished stingers of the first song, its mixer (with the stinger still sounding at the
    // hand-over) and the follower's finished stinger.
    EXPECT_EQ(graveyard.drain(), 4u);
}

// A reload of one constant layer entered at frame 500, taking over at frame 700.
MixRig reload_at_700() {
    std::vector<MixerLayer> layers;
    layers.emplace_back(constant(20000, 0.1f, 0.1f), false, 0, 500);
    MixRig rig = make_rig(std::move(layers), {1.0f}, 500);
    rig.mix.prepare_crossfade(700);
    return rig;
}

TEST(MasterMixOnTheAudioThread, NeitherAllocatesNorFreesThroughAReloadAndItsCrossfade) {
    MixRig rig = make_rig(looping_layers(4, 3000), std::vector<float>(4, 0.5f));
    auto [retire, graveyard] = common::retire_channel();
    rig.mix.set_retire_sender(retire);
    auto [reloads, reload_in] = common::mpsc_channel<MasterMix>();
    rig.mix.set_reload_receiver(std::move(reload_in));
    MixRig next = reload_at_700();
    // Both mixers get a sender to the same graveyard, so what is given up around the switch goes
    // there whichever of them holds it.
    next.mix.set_retire_sender(retire);
    ASSERT_TRUE(reloads.send(std::move(next.mix)));
    std::vector<float> block(2 * 512);
    {
        Watch watch;
        // Eight blocks are 4096 frames, which passes the takeover at 700 and leaves 3396 frames
        // for the crossfade to finish.
        for (int i = 0; i < 8; ++i) (void)rig.mix.fill(block);
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(frees, 0u);
    }
    EXPECT_FALSE(rig.mix.reload_in_progress());
    // Draining happens after the watch has ended, so freeing what was retired is not counted
    // against the audio thread.
    EXPECT_EQ(graveyard.drain(), 1u);
}

}  // namespace
