// A reloaded document's mixer takes over from the running one at its frame, with an equal-power
// crossfade, and from then on the output is the new mixer's alone.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/track/mixer/master_mix.hpp"
#include "tests/engine/track/mixer/mix_rig.hpp"

namespace {

using namespace mixer_test;

constexpr std::size_t fade = MasterMix::crossfade_frames;
constexpr float old_left = 0.25f;
constexpr float old_right = -0.125f;

// The running mixer: one constant layer, long enough for every test.
MixRig running(std::size_t frames = 20000, std::optional<LoopJump> loop = {}) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(constant(frames, old_left, old_right), false, 0, 0);
    return make_rig(std::move(layers), {1.0f}, 0, loop);
}

// The reloaded mixer: one numbered layer entered at `start` (so its frame i is numbered(start+i)).
MixRig reloaded(std::uint64_t start, std::uint64_t at) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(numbered(start + 20000, 0.00001f), false, 0, start);
    MixRig rig = make_rig(std::move(layers), {1.0f}, start);
    rig.mix.prepare_crossfade(at);
    return rig;
}

// Pulls `frames` frames through fill() in requests of `request` samples (odd sizes included).
std::vector<float> pull_filled(MasterMix& mix, std::size_t frames, std::size_t request) {
    std::vector<float> out(2 * frames);
    for (std::size_t done = 0; done < out.size();) {
        const std::size_t n = std::min(request, out.size() - done);
        const std::size_t got = mix.fill(std::span<float>(out.data() + done, n));
        EXPECT_EQ(got, n);
        if (got == 0) break;
        done += got;
    }
    return out;
}

// Checks the output against old until `swap`, the crossfade from `swap`, then new alone (new's
// first frame entered at `start`).
void expect_crossfade(const std::vector<float>& out, std::size_t swap, std::uint64_t start) {
    const std::size_t frames = out.size() / 2;
    ASSERT_GT(frames, swap + fade + 10);
    for (std::size_t f = 0; f < swap; ++f) {
        ASSERT_EQ(out[2 * f], old_left) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], old_right) << "frame " << f;
    }
    // Equal power: sin and cos of a quarter turn, the new mixer rising.
    for (std::size_t k = 0; k < fade; ++k) {
        const float turn = (static_cast<float>(k) + 0.5f) / static_cast<float>(fade) * 1.5707964f;
        const Frame fresh = numbered_frame(start + k, 0.00001f);
        const std::size_t f = swap + k;
        ASSERT_NEAR(out[2 * f], fresh.left * std::sin(turn) + old_left * std::cos(turn), 1e-6f)
            << "crossfade frame " << k;
        ASSERT_NEAR(out[2 * f + 1], fresh.right * std::sin(turn) + old_right * std::cos(turn),
                    1e-6f)
            << "crossfade frame " << k;
    }
    for (std::size_t f = swap + fade; f < frames; ++f) {
        const Frame fresh = numbered_frame(start + (f - swap), 0.00001f);
        ASSERT_EQ(out[2 * f], fresh.left) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], fresh.right) << "frame " << f;
    }
}

TEST(MasterMixReload, TakesOverAtItsFrameWithACrossfadeThenPlaysTheNewMixerAlone) {
    struct Case {
        std::uint64_t at;     // the running mixer's frame where the new one takes over
        std::uint64_t start;  // the new mixer's own first frame
        std::size_t request;  // samples per fill
    };
    for (const Case c : {Case{0, 0, 512}, Case{300, 300, 512}, Case{1000, 4000, 1023},
                         Case{257, 9, 7}, Case{4096, 100, 2048}}) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << " start " << c.start);
        MixRig rig = running();
        auto [reloads, reload_in] = common::mpsc_channel<MasterMix>();
        rig.mix.set_reload_receiver(std::move(reload_in));
        MixRig next = reloaded(c.start, c.at);
        ASSERT_TRUE(reloads.send(std::move(next.mix)));
        const std::vector<float> out = pull_filled(rig.mix, c.at + fade + 2000, c.request);
        expect_crossfade(out, c.at, c.start);
        EXPECT_EQ(rig.mix.shared(), next.shared);
        EXPECT_FALSE(rig.mix.reload_in_progress());
        EXPECT_EQ(next.shared->position_frames(), c.start + fade + 2000);
    }
}

TEST(MasterMixReload, ComesInAtTheNextRequestWhenItsFrameHasPassedOrWillNeverCome) {
    // Arrives late: the running mixer is already past the frame.
    {
        MixRig rig = running();
        auto [reloads, reload_in] = common::mpsc_channel<MasterMix>();
        rig.mix.set_reload_receiver(std::move(reload_in));
        std::vector<float> first = pull_filled(rig.mix, 600, 1200);
        ASSERT_TRUE(reloads.send(std::move(reloaded(50, 100).mix)));
        std::vector<float> rest = pull_filled(rig.mix, fade + 500, 1200);
        first.insert(first.end(), rest.begin(), rest.end());
        expect_crossfade(first, 600, 50);
    }
    // The running mixer loops back before the frame: the reload comes at once.
    {
        MixRig rig = running(20000, LoopJump{.target = 0, .trigger = 1000});
        auto [reloads, reload_in] = common::mpsc_channel<MasterMix>();
        rig.mix.set_reload_receiver(std::move(reload_in));
        std::vector<float> first = pull_filled(rig.mix, 800, 400);
        ASSERT_TRUE(reloads.send(std::move(reloaded(1200, 1200).mix)));
        std::vector<float> rest = pull_filled(rig.mix, fade + 500, 400);
        first.insert(first.end(), rest.begin(), rest.end());
        expect_crossfade(first, 800, 1200);
    }
}

TEST(MasterMixReload, ASecondReloadWaitsForTheFirstCrossfadeAndTheChannelOutlivesHandOvers) {
    MixRig rig = running();
    auto [reloads, reload_in] = common::mpsc_channel<MasterMix>();
    rig.mix.set_reload_receiver(std::move(reload_in));
    MixRig first = reloaded(0, 100);
    MixRig second = reloaded(0, 0);
    ASSERT_TRUE(reloads.send(std::move(first.mix)));
    ASSERT_TRUE(reloads.send(std::move(second.mix)));
    (void)pull_filled(rig.mix, 100 + fade - 1, 256);
    EXPECT_EQ(rig.mix.shared(), first.shared);
    EXPECT_TRUE(rig.mix.reload_in_progress());
    (void)pull_filled(rig.mix, 1, 2);  // the first crossfade's last frame
    (void)pull_filled(rig.mix, 1, 2);  // the second is received and takes over at once
    EXPECT_EQ(rig.mix.shared(), second.shared);

    // After a hand-over to a follower, reloads still reach the mixer that plays.
    MixRig handing = make_rig({}, {}, 0, {}, 10);
    handing.shared->set_expects_follower(true);
    auto [more_reloads, more_in] = common::mpsc_channel<MasterMix>();
    handing.mix.set_reload_receiver(std::move(more_in));
    MixRig follower = running();
    ASSERT_TRUE(handing.followers.send(std::move(follower.mix)));
    (void)pull_filled(handing.mix, 20, 40);
    ASSERT_EQ(handing.mix.shared(), follower.shared);
    MixRig third = reloaded(0, 0);
    ASSERT_TRUE(more_reloads.send(std::move(third.mix)));
    (void)pull_filled(handing.mix, 1, 2);
    EXPECT_EQ(handing.mix.shared(), third.shared);
}

TEST(MasterMixReload, ASeekTakesTheWaitingReloadWithoutCrossfade) {
    MixRig rig = running();
    auto [reloads, reload_in] = common::mpsc_channel<MasterMix>();
    rig.mix.set_reload_receiver(std::move(reload_in));
    (void)pull_filled(rig.mix, 10, 20);
    ASSERT_TRUE(reloads.send(std::move(reloaded(0, 5000).mix)));
    (void)pull_filled(rig.mix, 10, 20);  // received; waits for frame 5000
    rig.mix.try_seek(time_of_frame(3000)).value();
    const std::vector<float> out = pull_filled(rig.mix, 5, 10);
    for (std::size_t f = 0; f < 5; ++f)
        EXPECT_EQ(out[2 * f], numbered_frame(3000 + f, 0.00001f).left);
}

}  // namespace
