/*
 * Pins down the mixer's shared state and its output clipping by exact expected values. Each
 * SharedMix test builds its own object, writes through the setters and reads back through the
 * getters, so nothing passes from one test to the next. The soft clip test is a table of inputs
 * and outputs, followed by NaN and the region around the knee.
 */
#include "engine/track/mixer/shared_mix.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/track/mixer/soft_clip.hpp"

namespace {

using namespace track::mixer;

TEST(SharedMix, StartsFromTheInitialVolumes) {
    // The second volume is 0 so that a slot wrongly left at the neutral volume of 1 would show.
    const std::vector<float> volumes = {0.25f, 0.0f};
    SharedMix shared(volumes, 0.5f);
    EXPECT_EQ(shared.slot_count(), 2u);
    EXPECT_EQ(shared.layer_volume(0), 0.25f);
    EXPECT_EQ(shared.layer_volume(1), 0.0f);
    EXPECT_EQ(shared.master_volume(), 0.5f);
    EXPECT_EQ(shared.layer_levels(0), Levels{});
    EXPECT_EQ(shared.master_levels(), Levels{});
    EXPECT_EQ(shared.position_frames(), 0u);
    EXPECT_FALSE(shared.expects_follower());
}

TEST(SharedMix, SlotsOutOfRangeReadNeutralAndIgnoreWrites) {
    const std::vector<float> volumes = {0.5f};
    SharedMix shared(volumes, 1.0f);
    shared.publish_layer_levels(0, {0.75f, 0.5f});
    shared.publish_layer_levels(3, {0.9f, 0.9f});
    shared.set_layer_volume(3, 0.1f);
    EXPECT_EQ(shared.layer_levels(0), (Levels{0.75f, 0.5f}));
    EXPECT_EQ(shared.layer_levels(1), Levels{});
    // The largest index catches a bounds check that adds to the index and wraps round to 0.
    EXPECT_EQ(shared.layer_levels(std::numeric_limits<std::size_t>::max()), Levels{});
    EXPECT_EQ(shared.layer_volume(1), 1.0f);
    EXPECT_EQ(shared.layer_volume(3), 1.0f);
    shared.set_layer_volume(0, 0.1f);
    EXPECT_EQ(shared.layer_volume(0), 0.1f);
}

TEST(SharedMix, PositionAsDuration) {
    SharedMix shared(std::vector<float>{}, 1.0f);
    shared.set_position_frames(44100);
    EXPECT_EQ(shared.position(), std::chrono::seconds(1));
    shared.set_position_frames(22050);
    EXPECT_EQ(shared.position(), std::chrono::milliseconds(500));
    // 1e9 / 44100 is 22675.7, so the expected 22675 also fixes that the position is cut down, not
    // rounded.
    shared.set_position_frames(1);
    EXPECT_EQ(shared.position().count(), 22675);  // 1/44100 s, whole nanoseconds
}

TEST(SoftClip, KneeAndLimits) {
    struct Case {
        float in;
        float out;
    };
    // Up to 0.8 the input passes unchanged. Beyond it the values fit 0.8 + 0.2 * tanh((x - 0.8) /
    // 0.2): for 1.0, tanh(1) = 0.76159 gives 0.95232.
    const Case cases[] = {
        {0.0f, 0.0f},        {0.5f, 0.5f},          {0.8f, 0.8f},        {-0.8f, -0.8f},
        {1.0f, 0.95231885f}, {-1.0f, -0.95231885f}, {2.0f, 0.99999756f}, {-2.0f, -0.99999756f},
        {INFINITY, 1.0f},    {-INFINITY, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(soft_clip(c.in), c.out);
    }
    // NaN, which a document may write, is silence at the output.
    EXPECT_EQ(soft_clip(NAN), 0.0f);
    EXPECT_EQ(soft_clip(-NAN), 0.0f);
    // Continuous at the knee and never decreasing past it.
    EXPECT_NEAR(soft_clip(std::nextafter(0.8f, 1.0f)), 0.8f, 1e-6f);
    EXPECT_LE(soft_clip(1.5f), soft_clip(1.6f));
}

}  // namespace
