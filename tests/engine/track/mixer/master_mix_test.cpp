/*
 * Drives a mixer over hand-made buffers and compares its output, frame by frame, with values
 * worked out beforehand. Numbered buffers show which source frame was played, constant ones show
 * the gain on it. Volumes and the awaited-follower flag reach the mixer through its shared state,
 * stingers and followers through channels, and the frames pulled next show their effect. Position
 * and levels come back through the shared state; finished stingers and replaced mixers come back
 * through the retire channel, once one is set. Exact float comparison works because the clip
 * passes values up to 0.5 unchanged, so tests not about clipping keep their sums there.
 */
#include "engine/track/mixer/master_mix.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "engine/track/mixer/soft_clip.hpp"
#include "tests/engine/track/mixer/mix_rig.hpp"

namespace {

using namespace mixer_test;

TEST(MasterMix, IsAStereoSourceAt44100) {
    MixRig rig = make_rig({}, {});
    EXPECT_EQ(rig.mix.channels(), 2u);
    EXPECT_EQ(rig.mix.sample_rate(), 44100u);
    // Even a mixer with no layers, which would end at its first frame, reports an unknown length
    // and not zero.
    EXPECT_FALSE(rig.mix.total_duration().has_value());
}

// With no follower expected and no looping layer, the stream ends at the later of the layer's end
// and the handoff frame: 100 and 200 give 200, 100 and 50 give 100. An expected follower or a
// looping layer takes that end away.
TEST(MasterMix, EndsWhenNothingIsLeftToPlay) {
    struct Case {
        const char* name;
        std::size_t layer_frames;  // 0: no layer at all
        bool looping;
        std::optional<std::uint64_t> handoff;
        bool expects_follower;
        std::size_t frames;  // produced before the end (the limit when it never ends)
    };
    // Has to lie above the latest finite end in the table (200), so that a completely filled
    // buffer can only mean that the mixer did not end.
    constexpr std::size_t limit = 1000;
    const Case cases[] = {
        {"no layers ends at the first frame", 0, false, {}, false, 0},
        {"layer runs out, no handoff", 100, false, {}, false, 100},
        {"layer runs out, silence up to the handoff frame", 100, false, 200, false, 200},
        {"layer still sounding at the handoff frame plays on", 100, false, 50, false, 100},
        {"waiting for a follower never ends", 100, false, 200, true, limit},
        {"waiting without layers or handoff", 0, false, {}, true, limit},
        {"a looping layer never ends", 10, true, {}, false, limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MixerLayer> layers;
        std::vector<float> volumes;
        if (c.layer_frames > 0) {
            layers.emplace_back(constant(c.layer_frames, 0.5f, 0.25f), c.looping, 0, 0);
            volumes.push_back(1.0f);
        }
        MixRig rig = make_rig(std::move(layers), volumes, 0, {}, c.handoff);
        rig.shared->set_expects_follower(c.expects_follower);
        std::vector<float> out(2 * limit, -1.0f);
        // The fill result counts samples while both positions count frames: an end at frame 200
        // gives 400 here and 200 below.
        EXPECT_EQ(rig.mix.fill(out), 2 * c.frames);
        EXPECT_EQ(rig.mix.position(), c.frames);
        EXPECT_EQ(rig.shared->position_frames(), c.frames);
    }
}

TEST(MasterMix, ShortLayerGivesSoundThenSilenceUntilTheHandoffFrame) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(constant(100, 0.5f, 0.25f), false, 0, 0);
    MixRig rig = make_rig(std::move(layers), {1.0f}, 0, {}, 200);
    const std::vector<Frame> frames = pull(rig.mix, 1000);
    ASSERT_EQ(frames.size(), 200u);
    for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(frames[i], (Frame{0.5f, 0.25f})) << i;
    for (std::size_t i = 100; i < 200; ++i) ASSERT_EQ(frames[i], (Frame{0.0f, 0.0f})) << i;
    // An ended mixer that is asked again still gives nothing; it does not fall back to silence.
    EXPECT_FALSE(rig.mix.next().has_value());
}

TEST(MasterMix, StartsAtItsPositionAndPublishesIt) {
    std::vector<MixerLayer> layers;
    // The start is given twice, since layer and mixer each keep their own: the layer's 40 places
    // its cursor, the mixer's 40 below sets the position it reports. If they differed, the sound
    // would be shifted against the reported position.
    layers.emplace_back(numbered(100), false, 0, 40);
    MixRig rig = make_rig(std::move(layers), {1.0f}, 40);
    // The start position is readable before a single frame has been pulled.
    EXPECT_EQ(rig.shared->position_frames(), 40u);
    const std::vector<Frame> frames = pull(rig.mix, 1000);
    ASSERT_EQ(frames.size(), 60u);
    EXPECT_EQ(frames.front(), numbered_frame(40));
    EXPECT_EQ(rig.shared->position_frames(), 100u);
}

// The handoff frame is the first one of the follower: with a handoff at 200, output frame 199
// still belongs to the current song and frame 200 is the follower's start frame, whether or not
// the current layer has run out by then.
TEST(MasterMix, FollowerTakesOverExactlyAtTheHandoffFrame) {
    struct Case {
        const char* name;
        std::size_t current_frames;  // of the current song's layer
        std::uint64_t follower_start;
    };
    const Case cases[] = {
        {"current layer ran out before the handoff", 100, 0},
        {"current layer still sounding at the handoff", 300, 0},
        {"follower starts at a skip", 100, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MixerLayer> current;
        current.emplace_back(constant(c.current_frames, 0.25f, 0.25f), false, 0, 0);
        MixRig rig = make_rig(std::move(current), {1.0f}, 0, {}, 200);
        rig.shared->set_expects_follower(true);
        auto [retire, graveyard] = common::retire_channel();
        // Must be set before the handoff is reached, so that the replaced mixer goes to the
        // graveyard, where the drain below counts it.
        rig.mix.set_retire_sender(retire);

        std::vector<MixerLayer> next;
        next.emplace_back(numbered(500), false, 0, c.follower_start);
        // The follower counts in its own song's frames: its position begins at its own start, and
        // its handoff at 400 is not measured from the start of the current song.
        MixRig follower = make_rig(std::move(next), {1.0f}, c.follower_start, {}, 400);
        // Taken before the mixer is moved into the channel; afterwards this is the test's hold on
        // the follower's state.
        std::shared_ptr<SharedMix> follower_shared = follower.shared;
        ASSERT_TRUE(rig.followers.send(std::move(follower.mix)).has_value());

        const std::vector<Frame> frames = pull(rig.mix, 250);
        ASSERT_EQ(frames.size(), 250u);
        // Frame 199 needs a layer of at least 200 frames to sound: the one of 300 still gives
        // 0.25, the one of 100 has been silent since frame 100.
        const Frame before = c.current_frames > 199 ? Frame{0.25f, 0.25f} : Frame{0.0f, 0.0f};
        EXPECT_EQ(frames[199], before);
        EXPECT_EQ(frames[200], numbered_frame(c.follower_start));
        EXPECT_EQ(frames[249], numbered_frame(c.follower_start + 49));

        EXPECT_EQ(rig.shared->position_frames(), 200u);  // the replaced mixer's song stopped here
        // 250 frames were pulled and 200 of them belonged to the old song, so the follower has
        // advanced by 50: from 30 to 80 in the skip case.
        EXPECT_EQ(follower_shared->position_frames(), c.follower_start + 50);
        // The mixer object the caller holds stays the same and takes on the follower's contents,
        // so whoever pulls from it needs no new handle.
        EXPECT_EQ(rig.mix.shared(), follower_shared);
        EXPECT_EQ(rig.mix.handoff_frame(), 400u);
        EXPECT_EQ(graveyard.drain(), 1u);  // the replaced mixer, freed here
    }
}

TEST(MasterMix, FollowerArrivingLateIsTakenAtTheNextFrame) {
    MixRig rig = make_rig({}, {}, 0, {}, 10);
    // Without this the empty mixer would end at its handoff frame 10, and a follower sent after
    // that would find a finished stream.
    rig.shared->set_expects_follower(true);
    ASSERT_EQ(pull(rig.mix, 30).size(), 30u);  // silence while waiting
    std::vector<MixerLayer> next;
    next.emplace_back(numbered(5), false, 0, 0);
    MixRig follower = make_rig(std::move(next), {1.0f});
    ASSERT_TRUE(rig.followers.send(std::move(follower.mix)).has_value());
    const std::vector<Frame> frames = pull(rig.mix, 100);
    // The flag set above belongs to the old shared state. The follower brings its own, where no
    // further follower is expected, so the stream can end after 5 frames.
    ASSERT_EQ(frames.size(), 5u);  // the follower has no handoff frame and ends with its layer
    EXPECT_EQ(frames[0], numbered_frame(0));
}

// A queued follower alone does not cause a takeover: with no handoff frame the 20 frames play out
// and the stream ends, although a mixer is waiting in the channel.
TEST(MasterMix, FollowerWithoutHandoffFrameIsNeverTaken) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(constant(20, 0.25f, 0.25f), false, 0, 0);
    MixRig rig = make_rig(std::move(layers), {1.0f});
    MixRig follower = make_rig({}, {});
    ASSERT_TRUE(rig.followers.send(std::move(follower.mix)).has_value());
    EXPECT_EQ(pull(rig.mix, 100).size(), 20u);
}

// The jump fires when the position reaches its second value and goes on from its first: after
// frame 44099 comes frame 0. The buffer is twice as long as the loop, so a missed jump would be
// heard as frame 44100 and not as silence.
TEST(MasterMix, LoopJumpRepeatsWithoutGapAndSurvivesSeeking) {
    constexpr std::size_t second = 44100;
    std::vector<MixerLayer> layers;
    // The small step keeps the looped frames at 0.441 or less. With the default step frame 44099
    // would be 44.1, and the clip would press the later frames together until they could no longer
    // be told apart.
    layers.emplace_back(numbered(2 * second, 1e-5f), false, 0, 0);
    MixRig rig = make_rig(std::move(layers), {1.0f}, 0, LoopJump{0, second});
    const std::vector<Frame> frames = pull(rig.mix, 2 * second + 10);
    ASSERT_EQ(frames.size(), 2 * second + 10);
    for (std::size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], numbered_frame(i % second, 1e-5f)) << "frame " << i;

    ASSERT_TRUE(rig.mix.try_seek(std::chrono::milliseconds(1500)).has_value());
    // The seek itself does not jump: 1.5 s is frame 66150, and the position stays there until a
    // frame is pulled.
    EXPECT_EQ(rig.mix.position(), 66150u);
    EXPECT_EQ(rig.mix.loop_jump(), (LoopJump{0, second}));
    // Past the trigger: the next frame already jumps back.
    EXPECT_EQ(pull(rig.mix, 1).front(), numbered_frame(0, 1e-5f));

    ASSERT_TRUE(rig.mix.try_seek(std::chrono::milliseconds(500)).has_value());
    const std::vector<Frame> after = pull(rig.mix, second);
    EXPECT_EQ(after.front(), numbered_frame(22050, 1e-5f));
    // From frame 22050 the loop has 22050 frames left, so index 22049 is its last one and the next
    // index is frame 0 again.
    EXPECT_EQ(after[22049], numbered_frame(second - 1, 1e-5f));
    EXPECT_EQ(after[22050], numbered_frame(0, 1e-5f));
}

// The first pass plays all 10 frames, later passes only frames 4 to 9: 10 + 6 + 6 makes the 22
// pulled.
TEST(MasterMix, LoopingLayerWrapsToItsLoopStartAndSeeksIntoIt) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(numbered(10), true, 4, 0);
    MixRig rig = make_rig(std::move(layers), {1.0f});
    const std::vector<Frame> frames = pull(rig.mix, 22);
    const std::size_t expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4,
                                    5, 6, 7, 8, 9, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(frames.size(), 22u);
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], numbered_frame(expected[i])) << "output frame " << i;

    ASSERT_TRUE(rig.mix.try_seek(time_of_frame(23)).has_value());
    // The mixer's position runs on unwrapped, only the layer's cursor wraps: 4 + (23 - 10) mod 6
    // is frame 5, which is sample 10.
    EXPECT_EQ(rig.mix.position(), 23u);
    EXPECT_EQ(rig.shared->position_frames(), 23u);
    EXPECT_EQ(rig.mix.layers()[0].cursor, 10u);
    EXPECT_EQ(pull(rig.mix, 1).front(), numbered_frame(5));
}

TEST(MasterMix, SeekBetweenTheTwoSamplesOfAFrameRestartsOnALeftSample) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(numbered(10), false, 0, 0);
    MixRig rig = make_rig(std::move(layers), {1.0f});
    // If the seek kept the pending right sample, it would come out first and left and right would
    // be swapped from then on.
    ASSERT_TRUE(rig.mix.next().has_value());  // left of frame 0; its right is pending
    ASSERT_TRUE(rig.mix.try_seek(time_of_frame(3)).has_value());
    EXPECT_EQ(pull(rig.mix, 1).front(), numbered_frame(3));
}

TEST(MasterMix, SeekTimesSaturate) {
    EXPECT_EQ(common::duration_to_frames(common::Duration(-5)), 0u);
    EXPECT_EQ(common::duration_to_frames(common::Duration::zero()), 0u);
    // A negative time counts as zero. For the longest duration, nanoseconds times 44100 does not
    // fit in 64 bits, so the conversion must not simply multiply first.
    EXPECT_EQ(common::duration_to_frames(std::chrono::seconds(2)), 88200u);
    EXPECT_EQ(common::duration_to_frames(common::Duration::max()),
              406750706825295u);  // some 292 years of frames
    std::vector<MixerLayer> layers;
    layers.emplace_back(numbered(10), false, 0, 0);
    MixRig rig = make_rig(std::move(layers), {1.0f});
    ASSERT_TRUE(rig.mix.try_seek(common::Duration::max()).has_value());
    // The cursor stops at the buffer's end, 10 frames of two samples, however far the seek went;
    // the stream is then over.
    EXPECT_EQ(rig.mix.layers()[0].cursor, 20u);
    EXPECT_FALSE(rig.mix.next().has_value());
}

// A stinger plays from its own first frame even when it arrives late: sent at frame 100 for frame
// 50, it is not entered 50 frames in, which would leave nothing of its three frames.
TEST(MasterMix, StingerSoundsFromItsStartFrame) {
    struct Case {
        const char* name;
        std::uint64_t start_frame;  // sent when the mixer is at frame 100
        std::size_t first_sounding;
    };
    const Case cases[] = {
        {"start already past plays from the current frame", 50, 100},
        {"start at the current frame", 100, 100},
        {"start in the future waits for it", 150, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixRig rig = make_rig({}, {});
        // Keeps a mixer without layers running on silence, so that the stinger has frames to sound
        // in.
        rig.shared->set_expects_follower(true);
        auto [retire, graveyard] = common::retire_channel();
        rig.mix.set_retire_sender(retire);
        ASSERT_EQ(pull(rig.mix, 100).size(), 100u);
        ASSERT_TRUE(rig.stingers.send(PendingStinger{numbered(3), c.start_frame}).has_value());
        const std::vector<Frame> frames = pull(rig.mix, 100);
        const std::size_t first = c.first_sounding - 100;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const bool sounding = i >= first && i < first + 3;
            const Frame expected = sounding ? numbered_frame(i - first) : Frame{};
            ASSERT_EQ(frames[i], expected) << "frame " << 100 + i;
        }
        EXPECT_EQ(rig.mix.active_stingers(), 0u);
        EXPECT_EQ(graveyard.drain(), 1u);  // its buffer, freed here
    }
}

// The layer at volume 0 adds no sound but keeps the stream going. Frame 1 holds both stingers:
// (0.5 + 0.25) * 0.5 = 0.375 on the left, (0.25 + 0.25) * 0.5 = 0.25 on the right.
TEST(MasterMix, StingersAreUnderTheMasterVolumeButNoLayerVolume) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(constant(10, 0.2f, 0.2f), false, 0, 0);
    MixRig rig = make_rig(std::move(layers), {0.0f});
    rig.shared->set_master_volume(0.5f);
    ASSERT_TRUE(rig.stingers.send(PendingStinger{constant(2, 0.5f, 0.25f), 0}).has_value());
    ASSERT_TRUE(rig.stingers.send(PendingStinger{constant(1, 0.25f, 0.25f), 1}).has_value());
    const std::vector<Frame> frames = pull(rig.mix, 4);
    EXPECT_EQ(frames[0], (Frame{0.25f, 0.125f}));
    EXPECT_EQ(frames[1], (Frame{0.375f, 0.25f}));  // both stingers
    EXPECT_EQ(frames[2], (Frame{0.0f, 0.0f}));
}

// Each frame moves a layer's volume by 0.005 of the distance left to its target, so that distance
// shrinks by the factor 0.995 and is halved after about 138 frames. The second layer, at volume 0,
// would be heard if volumes began at 1.
TEST(MasterMix, VolumeChangesGlideInsteadOfCutting) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(constant(44100, 0.5f, 0.5f), false, 0, 0);
    layers.emplace_back(constant(44100, 0.5f, 0.5f), false, 0, 0);
    MixRig rig = make_rig(std::move(layers), {0.25f, 0.0f});
    // Volumes start at their targets: no fade in from 1.
    EXPECT_EQ(pull(rig.mix, 1).front(), (Frame{0.125f, 0.125f}));

    rig.shared->set_layer_volume(0, 0.0f);
    const std::vector<Frame> frames = pull(rig.mix, 4000);
    // Written in the same order of operations as the glide step, since the comparison is exact.
    // The first frame after the change has already taken one step.
    EXPECT_EQ(frames[0].left, 0.5f * (0.25f + (0.0f - 0.25f) * 0.005f));
    for (std::size_t i = 1; i < frames.size(); ++i)
        ASSERT_LT(frames[i].left, frames[i - 1].left) << i;
    EXPECT_NEAR(frames[137].left, 0.0625f, 0.001f);  // half way after about 138 frames
    EXPECT_LT(frames.back().left, 1e-9f);
    // After 4000 steps about 2.5e-10 is left: the glide comes close to its target without being
    // cut off to zero.
    EXPECT_GT(frames.back().left, 0.0f);
}

TEST(MasterMix, SumIsSoftClippedUnderTheMasterVolume) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(constant(4, 0.5f, 1.0f), false, 0, 0);
    layers.emplace_back(constant(4, 0.5f, 1.0f), false, 0, 0);
    MixRig rig = make_rig(std::move(layers), {1.0f, 1.0f});
    // The layers sum to (1, 2), and the clip brings both under 1. Halving the master volume gives
    // (0.5, 1) before the clip, so the right channel then shows the value the left has here. The
    // master volume acts at once, without a glide.
    EXPECT_EQ(pull(rig.mix, 1).front(), (Frame{0.95231885f, 0.99999756f}));
    rig.shared->set_master_volume(0.5f);
    EXPECT_EQ(pull(rig.mix, 1).front(), (Frame{0.5f, 0.95231885f}));
}

// Mixed frame by frame (next) or in runs (fill): NaN is silence at the output and infinity the
// clip's full scale; neither reaches the peaks.
TEST(MasterMix, NanBecomesSilenceAndInfinityFullScaleWithoutPoisoningThePeak) {
    for (const bool in_runs : {false, true}) {
        SCOPED_TRACE(in_runs ? "fill" : "next");
        std::vector<MixerLayer> layers;
        std::vector<float> samples = constant(1024, 0.5f, 0.5f);
        samples[0] = NAN;
        samples[2 * 5 + 1] = -NAN;
        samples[2 * 9] = INFINITY;
        samples[2 * 1021 + 1] = -INFINITY;  // in fill's last frames, past its runs of four
        layers.emplace_back(std::move(samples), false, 0, 0);
        MixRig rig = make_rig(std::move(layers), {1.0f});
        std::vector<Frame> frames;
        if (in_runs) {
            // 1023 is 4 * 255 + 3, so runs of four leave three frames over, and frame 1021 is one
            // of them.
            std::vector<float> out(2 * 1023);
            ASSERT_EQ(rig.mix.fill(out), out.size());
            for (std::size_t i = 0; i < out.size(); i += 2) frames.push_back({out[i], out[i + 1]});
        } else {
            frames = pull(rig.mix, 1023);
        }
        ASSERT_EQ(frames.size(), 1023u);
        EXPECT_EQ(frames[0], (Frame{0.0f, 0.5f}));
        EXPECT_EQ(frames[5], (Frame{0.5f, 0.0f}));
        EXPECT_EQ(frames[9], (Frame{1.0f, 0.5f}));
        EXPECT_EQ(frames[1021], (Frame{0.5f, -1.0f}));
        EXPECT_EQ(frames[1], (Frame{0.5f, 0.5f}));
        ASSERT_EQ(pull(rig.mix, 1).size(), 1u);  // the 1024th frame publishes the meters
        // The peak is taken after the clip, so the infinite samples count as 1.
        EXPECT_EQ(rig.shared->master_levels().peak, 1.0f);
    }
}

TEST(MasterMix, MetersArePublishedEvery1024Frames) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(constant(4096, 0.5f, -0.25f), false, 0, 0);
    layers.emplace_back(constant(4096, 0.5f, 0.5f), false, 0, 0);
    layers.emplace_back(constant(4096, 0.5f, 0.5f), false, 0, 0);  // no meter for this slot
    // Only two volumes for three layers: the third plays at full level, as the sums below show,
    // and asking for its levels gives empty ones.
    auto shared = SharedMix::create(std::vector<float>{1.0f, 0.5f}, 1.0f);
    auto [stinger_tx, stinger_rx] = common::mpsc_channel<PendingStinger>();
    auto [follower_tx, follower_rx] = common::mpsc_channel<MasterMix>();
    MasterMix mix(std::move(layers), shared, 0, {}, {}, std::move(stinger_rx),
                  std::move(follower_rx));

    ASSERT_EQ(pull(mix, 1023).size(), 1023u);
    EXPECT_EQ(shared->layer_levels(0), Levels{});
    EXPECT_EQ(shared->master_levels(), Levels{});

    ASSERT_EQ(pull(mix, 1).size(), 1u);
    // Slot 0: |0.5| peak; RMS sqrt(1024 * (0.25 + 0.0625) / 2048).
    EXPECT_EQ(shared->layer_levels(0), (Levels{0.5f, std::sqrt(0.15625f)}));
    // Layer levels are taken after the layer's volume: 0.5 * 0.5 = 0.25. For a constant signal
    // peak and RMS are equal.
    EXPECT_EQ(shared->layer_levels(1), (Levels{0.25f, 0.25f}));
    EXPECT_EQ(shared->layer_levels(2), Levels{});
    // Output: (0.5 + 0.25 + 0.5, -0.25 + 0.25 + 0.5) = (1.25, 0.5) before the clip.
    const float clipped = soft_clip(1.25f);
    float master_sum = 0.0f;  // summed frame by frame in 32 bits, as the mixer does
    for (int i = 0; i < 1024; ++i) master_sum += clipped * clipped + 0.5f * 0.5f;
    EXPECT_EQ(shared->master_levels(), (Levels{clipped, std::sqrt(master_sum / 2048.0f)}));

    // A quieter next window replaces the levels instead of adding to them.
    shared->set_layer_volume(0, 0.0f);
    // Two windows, because the glide fills the first one, whose peak is still near 0.5. By the
    // second the volume is down to 0.995^1024, about 0.006, and the peak to about 0.003.
    ASSERT_EQ(pull(mix, 2048).size(), 2048u);
    EXPECT_LT(shared->layer_levels(0).peak, 0.01f);
}

// One thread only pulls frames while this one does all the sending, setting and draining, so the
// two meet only in the channels and the shared state.
TEST(MasterMix, RunsWhileAnotherThreadSendsStingersSetsVolumesAndDrains) {
    constexpr std::size_t stinger_count = 1000;
    std::vector<MixerLayer> layers;
    // The layer loops, so the stream cannot end and each fill must return a full block.
    layers.emplace_back(constant(64, 0.1f, 0.1f), true, 0, 0);
    MixRig rig = make_rig(std::move(layers), {1.0f});
    auto [retire, graveyard] = common::retire_channel();
    rig.mix.set_retire_sender(retire);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> block(2 * 64);
        while (!stop.load()) ASSERT_EQ(rig.mix.fill(block), block.size());
    });
    std::size_t retired = 0;
    for (std::size_t i = 0; i < stinger_count; ++i) {
        const std::uint64_t now = rig.shared->position_frames();
        // The audio thread moves on after the position is read, so the start frame may already be
        // past on arrival; such a stinger must still play and be retired.
        ASSERT_TRUE(rig.stingers.send(PendingStinger{constant(2, 0.1f, 0.1f), now + i % 3}));
        rig.shared->set_layer_volume(0, static_cast<float>(i % 2));
        rig.shared->set_master_volume(0.5f + static_cast<float>(i % 2));
        (void)rig.shared->layer_levels(0);
        retired += graveyard.drain();
    }
    // Every stinger finishes within a few frames of its arrival and is handed back.
    while (retired < stinger_count) {
        std::this_thread::yield();
        retired += graveyard.drain();
    }
    // Only stopped once every stinger is back: they finish while frames are being pulled, so an
    // earlier stop could leave some unfinished.
    stop.store(true);
    audio.join();
    EXPECT_EQ(retired, stinger_count);
    // Reads the mixer directly, which is allowed only after the join.
    EXPECT_EQ(rig.mix.active_stingers(), 0u);
}

}  // namespace
