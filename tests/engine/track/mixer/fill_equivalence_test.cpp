// fill() mixes in runs; next() is the frame-by-frame definition. Two identical mixers, one pulled
// through fill() and one through next(), with the same changes made between calls, must give the
// same samples to the bit and end in the same state.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/track/mixer/master_mix.hpp"
#include "tests/engine/track/mixer/mix_rig.hpp"

namespace {

using namespace mixer_test;

// A signal that differs from frame to frame and from layer to layer, within ±`level`.
std::vector<float> noise(std::size_t samples, std::uint32_t seed, float level = 0.5f) {
    // A xorshift generator with a fixed start per seed: the same seed gives the same samples,
    // which is what makes two separately built mixers identical. The factor is about 1 / 2^32 and
    // maps the 32-bit state to 0..1, which is then stretched to ±level.
    std::vector<float> out(samples);
    std::uint32_t x = 0x9E3779B9u ^ (seed * 0x85EBCA6Bu);
    for (float& s : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s = (static_cast<float>(x) * 2.3283064e-10f * 2.0f - 1.0f) * level;
    }
    return out;
}

// Audio is interleaved stereo, two samples to a frame, so a length in frames is doubled here.
std::vector<float> noise_frames(std::size_t frames, std::uint32_t seed, float level = 0.5f) {
    return noise(2 * frames, seed, level);
}

// Changes made to both mixers before call `call`; they see the same state at that point.
using Action = std::function<void(std::size_t call, MixRig& rig)>;

// The make function is called once for each mixer under test and must build the same rig each
// time. An empty before_call means that nothing changes between calls.
struct Scenario {
    const char* name;
    std::function<MixRig()> make;
    Action before_call;
    std::vector<std::size_t> spans;  // samples asked for per call
};

// Calls may end in the middle of a frame. The single sample of the first call leaves a right
// sample for the second, which brings the total to 8, and the call for 3 makes every later call
// start on a right sample. The sum is 20443 samples, about 10221 frames, and the handoffs and
// loops in the scenarios are placed to fall within it.
const std::vector<std::size_t> odd_spans = {1, 7, 1000, 4096, 3, 4096, 1000, 4096, 2048, 4096};

// Comparing bit patterns is stricter than ==, which takes 0.0 and -0.0 as equal, and it also lets
// two identical NaNs match, which == never does.
std::uint32_t bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

void expect_same_levels(Levels a, Levels b, const char* what, std::size_t slot) {
    EXPECT_EQ(bits(a.peak), bits(b.peak)) << what << " peak, slot " << slot;
    EXPECT_EQ(bits(a.rms), bits(b.rms)) << what << " rms, slot " << slot;
}

// Meters and position are compared too, since fill() could give the right samples and still
// publish different levels.
void expect_same_shared(const SharedMix& a, const SharedMix& b, const char* what) {
    EXPECT_EQ(a.position_frames(), b.position_frames()) << what;
    for (std::size_t slot = 0; slot < a.meter_count(); ++slot)
        expect_same_levels(a.layer_levels(slot), b.layer_levels(slot), what, slot);
    expect_same_levels(a.master_levels(), b.master_levels(), what, 0);
}

MixRig looping_layers_rig() {
    std::vector<MixerLayer> layers;
    // Different lengths and loop starts so that the layers wrap at different frames; one starts
    // inside a later pass of its loop.
    layers.emplace_back(noise_frames(1000, 1), true, 0, 0);
    layers.emplace_back(noise_frames(1237, 2), true, 100, 0);
    // With the loop start on the last of 613 frames, this layer repeats a single frame after its
    // first pass. The next one repeats only its last two, so a run can span many wraps.
    layers.emplace_back(noise_frames(613, 3), true, 612, 2000);
    layers.emplace_back(noise_frames(3001, 4), true, 2999, 0);
    // A loop start at the end: plays once, then silence.
    layers.emplace_back(noise_frames(700, 5), true, 700, 0);
    // An odd number of samples: the last, half frame is never read.
    layers.emplace_back(noise(2 * 900 + 1, 6), false, 0, 0);
    std::vector<float> with_nan = noise_frames(1500, 7);
    // Puts a NaN in the left sample of frame 333. The loop returns to frame 40, so it is met again
    // on each pass, and both paths have to treat it alike.
    with_nan[2 * 333] = NAN;
    layers.emplace_back(std::move(with_nan), true, 40, 0);
    // One volume per layer, in the order the layers were added.
    return make_rig(std::move(layers), {1.0f, 0.5f, 0.75f, 0.25f, 1.0f, 0.9f, 0.3f});
}

// ScenariosReachTheirEvents picks scenarios by their index in this list, so a new one belongs at
// the end unless the indices there are changed too.
std::vector<Scenario> scenarios() {
    std::vector<Scenario> list;
    list.push_back({"looping layers with loop starts", looping_layers_rig, {}, odd_spans});

    list.push_back({"a non-looping layer shorter than the handoff ends the stream there",
                    [] {
                        std::vector<MixerLayer> layers;
                        layers.emplace_back(noise_frames(1500, 10), false, 0, 0);
                        layers.emplace_back(noise_frames(1003, 11), false, 0, 0);
                        // The layers run out at frames 1500 and 1003, but the handoff lies at
                        // 3001. The stream has to go on in silence up to there and give 6002
                        // samples.
                        return make_rig(std::move(layers), {1.0f, 0.5f}, 0, {}, 3001);
                    },
                    {},
                    odd_spans});

    list.push_back({"the last layer running out ends the stream without a handoff",
                    [] {
                        std::vector<MixerLayer> layers;
                        layers.emplace_back(noise_frames(2500, 12), false, 0, 0);
                        // Entered at frame 100, this layer has 4321 - 100 = 4221 frames left and
                        // outlasts the other, so it sets the end of the stream.
                        layers.emplace_back(noise_frames(4321, 13), false, 0, 100);
                        return make_rig(std::move(layers), {0.7f, 0.5f});
                    },
                    {},
                    odd_spans});

    list.push_back({"a follower is taken at the handoff frame",
                    [] {
                        std::vector<MixerLayer> layers;
                        layers.emplace_back(noise_frames(1800, 20), false, 0, 0);
                        layers.emplace_back(noise_frames(500, 21), true, 50, 0);
                        // Frame 2501 is sample 5002. The first three calls take 1008 samples and
                        // the fourth 4096, so the handoff falls inside the fourth call and not at
                        // its edge.
                        MixRig rig = make_rig(std::move(layers), {1.0f, 0.5f}, 0, {}, 2501);
                        rig.shared->set_expects_follower(true);
                        return rig;
                    },
                    [](std::size_t call, MixRig& rig) {
                        // Sent before the first call, so the follower is already waiting when the
                        // handoff frame comes. The action runs once per mixer and builds each its
                        // own follower from the same seeds.
                        if (call != 0) return;
                        std::vector<MixerLayer> next;
                        next.emplace_back(noise_frames(3000, 22), false, 0, 500);
                        next.emplace_back(noise_frames(777, 23), true, 7, 500);
                        next.emplace_back(noise_frames(4000, 24), false, 0, 500);
                        // The follower starts at position 500, matching the entry frame of its
                        // layers. It has three layers where the first song has two, which lets the
                        // later test tell them apart.
                        MixRig follower = make_rig(std::move(next), {0.8f, 0.6f, 0.4f}, 500);
                        ASSERT_TRUE(rig.followers.send(std::move(follower.mix)).has_value());
                    },
                    odd_spans});

    list.push_back(
        {"a follower that loops a section is taken at the handoff frame",
         [] {
             std::vector<MixerLayer> layers;
             layers.emplace_back(noise_frames(900, 25), true, 0, 0);
             return make_rig(std::move(layers), {1.0f}, 0, {}, 1777);
         },
         [](std::size_t call, MixRig& rig) {
             if (call != 0) return;
             std::vector<MixerLayer> next;
             next.emplace_back(noise_frames(5000, 26), false, 0, 2500);
             // Starting past its trigger: the first frame plays, the second jumps.
             MixRig follower = make_rig(std::move(next), {0.9f}, 2500, LoopJump{200, 2400});
             ASSERT_TRUE(rig.followers.send(std::move(follower.mix)).has_value());
         },
         odd_spans});

    list.push_back({"a follower arriving after the handoff frame is taken at the next call",
                    [] {
                        // With no layers there is silence up to frame 100, sample 200, which the
                        // third call reaches. That call comes back short, and the follower is sent
                        // only before the fourth.
                        MixRig rig = make_rig({}, {}, 0, {}, 100);
                        rig.shared->set_expects_follower(true);
                        return rig;
                    },
                    [](std::size_t call, MixRig& rig) {
                        if (call != 3) return;
                        std::vector<MixerLayer> next;
                        next.emplace_back(noise_frames(2000, 27), false, 0, 0);
                        MixRig follower = make_rig(std::move(next), {1.0f}, 0, {}, 2100);
                        ASSERT_TRUE(rig.followers.send(std::move(follower.mix)).has_value());
                    },
                    odd_spans});

    list.push_back({"a loop jump repeats a section",
                    [] {
                        std::vector<MixerLayer> layers;
                        layers.emplace_back(noise_frames(5000, 30), false, 0, 0);
                        layers.emplace_back(noise_frames(1234, 31), true, 17, 0);
                        // The position returns to 300 on reaching 2100, so the section is 1800
                        // frames long and repeats several times within the spans. The second layer
                        // loops by itself with another length, 1234 frames from 17.
                        return make_rig(std::move(layers), {1.0f, 0.5f}, 0, LoopJump{300, 2100});
                    },
                    {},
                    odd_spans});

    list.push_back({"volume targets changed between calls glide",
                    [] {
                        std::vector<MixerLayer> layers;
                        for (std::uint32_t i = 0; i < 3; ++i)
                            layers.emplace_back(noise_frames(1500 + 100 * i, 40 + i), true, i, 0);
                        // The third layer begins at volume 0 and is raised later, so a layer that
                        // starts silent must still advance its cursor exactly as next() does.
                        return make_rig(std::move(layers), {1.0f, 0.5f, 0.0f});
                    },
                    [](std::size_t call, MixRig& rig) {
                        SharedMix& shared = *rig.mix.shared();
                        if (call == 1) {
                            shared.set_layer_volume(0, 0.0f);
                            shared.set_layer_volume(1, 0.3f);
                        } else if (call == 3) {
                            shared.set_layer_volume(0, 1.0f);
                            shared.set_layer_volume(2, 0.7f);
                        } else if (call == 6) {
                            // Targets outside 0..1 are set on purpose: however they are handled,
                            // both paths have to agree.
                            shared.set_layer_volume(1, 2.0f);
                            shared.set_layer_volume(2, -0.5f);
                        }
                    },
                    odd_spans});

    list.push_back(
        {"stingers in the future and in the past",
         [] {
             std::vector<MixerLayer> layers;
             layers.emplace_back(noise_frames(1100, 50, 0.2f), true, 0, 0);
             layers.emplace_back(noise_frames(1300, 51, 0.2f), true, 0, 0);
             return make_rig(std::move(layers), {0.5f, 0.8f});
         },
         [](std::size_t call, MixRig& rig) {
             // Read from the rig passed in. The two mixers stand at the same position before each
             // call, so both get the same start frames.
             const std::uint64_t now = rig.mix.position();
             auto send = [&](std::size_t frames, std::uint64_t start) {
                 // The seed depends on the call and the length, so each stinger here has its own
                 // signal while the twin mixer receives the same one.
                 const auto seed = static_cast<std::uint32_t>(call * 10 + frames);
                 ASSERT_TRUE(
                     rig.stingers.send(PendingStinger{noise_frames(frames, seed, 0.3f), start})
                         .has_value());
             };
             if (call == 0) {
                 send(300, 0);
                 send(5, 2);
             } else if (call == 3) {
                 // At this call 1008 samples have been taken, so now is 504 and subtracting 50
                 // cannot wrap the unsigned position.
                 send(700, now - 50);  // already past: plays from now
                 send(1200, now + 333);
                 send(0, now + 10);  // nothing to play
             } else if (call == 6) {
                 // Roughly 5620 frames are left at this point, so the stinger starts in the last
                 // call and is still sounding when the test ends. That gives the comparison of
                 // active stingers something to count.
                 send(2000, now + 5000);  // waits across calls
                 send(3, now);
             }
         },
         odd_spans});

    list.push_back({"master volume above 1 soft-clips",
                    [] {
                        std::vector<MixerLayer> layers;
                        layers.emplace_back(noise_frames(2000, 60, 0.6f), true, 0, 0);
                        layers.emplace_back(noise_frames(1500, 61, 0.6f), true, 100, 0);
                        // Two layers of up to 0.6 at full volume reach 1.2, and a master volume of
                        // 3 takes that to 3.6, far beyond full scale. At 0.25, set before call 7,
                        // the sum stays within 0.3.
                        MixRig rig = make_rig(std::move(layers), {1.0f, 1.0f});
                        rig.shared->set_master_volume(3.0f);
                        return rig;
                    },
                    [](std::size_t call, MixRig& rig) {
                        if (call == 4) rig.mix.shared()->set_master_volume(1.5f);
                        if (call == 7) rig.mix.shared()->set_master_volume(0.25f);
                    },
                    odd_spans});
    return list;
}

// Up to `count` samples through next(), stopping at the end of the stream as fill() does.
std::vector<float> pull_samples(MasterMix& mix, std::size_t count) {
    std::vector<float> out;
    while (out.size() < count) {
        const std::optional<float> sample = mix.next();
        if (!sample) break;
        out.push_back(*sample);
    }
    return out;
}

TEST(MasterMixFill, GivesWhatNextGivesToTheBit) {
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        MixRig by_fill = scenario.make();
        MixRig by_next = scenario.make();
        // A handoff replaces the mixer's shared state with the follower's. Holding on to the first
        // one allows its final meters and position to be compared afterwards.
        const std::shared_ptr<SharedMix> first_fill_shared = by_fill.shared;
        const std::shared_ptr<SharedMix> first_next_shared = by_next.shared;
        std::size_t total = 0;
        for (std::size_t call = 0; call < scenario.spans.size(); ++call) {
            if (scenario.before_call) {
                // Both mixers are changed before either is pulled, so neither runs ahead of the
                // other when an action reads its position.
                scenario.before_call(call, by_fill);
                scenario.before_call(call, by_next);
            }
            const std::size_t span = scenario.spans[call];
            // 123 lies outside anything the mixer should give, so a sample that fill() counts but
            // does not write shows up in the comparison.
            std::vector<float> filled(span, 123.0f);
            filled.resize(by_fill.mix.fill(filled));
            const std::vector<float> expected = pull_samples(by_next.mix, span);
            // The sizes must agree before the loop below indexes both vectors with the same i.
            ASSERT_EQ(filled.size(), expected.size()) << "call " << call;
            for (std::size_t i = 0; i < filled.size(); ++i)
                ASSERT_EQ(bits(filled[i]), bits(expected[i]))
                    << "call " << call << ", sample " << total + i << ": " << filled[i]
                    << " != " << expected[i];
            total += filled.size();
            ASSERT_EQ(by_fill.mix.position(), by_next.mix.position()) << "call " << call;
            // Checks fill() against itself as well: the position it publishes must be up to date
            // after each call, including calls that end in mid-frame or cross a handoff.
            ASSERT_EQ(by_fill.mix.shared()->position_frames(), by_fill.mix.position());
        }
        EXPECT_GT(total, 0u);

        expect_same_shared(*first_fill_shared, *first_next_shared, "first song");
        // Without a handoff this is the same state as the first song's; after one it is the
        // follower's.
        expect_same_shared(*by_fill.mix.shared(), *by_next.mix.shared(), "current song");
        const auto& fill_layers = by_fill.mix.layers();
        const auto& next_layers = by_next.mix.layers();
        ASSERT_EQ(fill_layers.size(), next_layers.size());
        for (std::size_t i = 0; i < fill_layers.size(); ++i)
            EXPECT_EQ(fill_layers[i].cursor, next_layers[i].cursor) << "slot " << i;
        EXPECT_EQ(by_fill.mix.active_stingers(), by_next.mix.active_stingers());
        EXPECT_EQ(by_fill.mix.handoff_frame(), by_next.mix.handoff_frame());
    }
}

// The scenarios above must reach what they are about; a fill() that quietly fell back to next()
// or a scenario that never got there would prove nothing.
TEST(MasterMixFill, ScenariosReachTheirEvents) {
    // Returns the rig along with the sample count, so that the checks below can look at the
    // mixer's state after the last call.
    auto run = [](const Scenario& scenario) {
        MixRig rig = scenario.make();
        std::size_t total = 0;
        for (std::size_t call = 0; call < scenario.spans.size(); ++call) {
            if (scenario.before_call) scenario.before_call(call, rig);
            std::vector<float> out(scenario.spans[call]);
            total += rig.mix.fill(out);
        }
        return std::pair<MixRig, std::size_t>(std::move(rig), total);
    };
    const std::vector<Scenario> list = scenarios();
    std::size_t asked = 0;
    for (std::size_t span : odd_spans) asked += span;

    // The stream ends at the handoff frame, and where the longest layer runs out.
    EXPECT_EQ(run(list[1]).second, 2u * 3001);
    EXPECT_EQ(run(list[2]).second, 2u * (4321 - 100));
    // Followers take over; the one that loops never ends.
    auto [followed, followed_total] = run(list[3]);
    // The follower has a looping layer and no handoff of its own, so every sample asked for is
    // delivered.
    EXPECT_EQ(followed_total, asked);
    EXPECT_EQ(followed.mix.layers().size(), 3u);
    auto [looping, looping_total] = run(list[4]);
    EXPECT_EQ(looping_total, asked);
    // The first song has no loop jump, so finding one means that the follower's has been taken
    // over.
    EXPECT_TRUE(looping.mix.loop_jump().has_value());
    auto [late, late_total] = run(list[5]);
    // The first song has no layers, so one layer means that the late follower was taken. The total
    // is lower than asked because the stream stops short at frame 100 and the follower ends at its
    // own handoff at 2100.
    EXPECT_EQ(late.mix.layers().size(), 1u);
    EXPECT_LT(late_total, asked);
    // The loop jump keeps the position inside its section.
    EXPECT_LT(run(list[6]).first.mix.position(), 2100u);
    // Clipped output stays inside ±1.
    MixRig clipped = list[9].make();
    std::vector<float> out(4096);
    // A full block is required first; otherwise the zeros left in the buffer would be measured
    // too.
    ASSERT_EQ(clipped.mix.fill(out), out.size());
    float loudest = 0.0f;
    for (float s : out) loudest = std::max(loudest, std::fabs(s));
    // The lower bound shows that the signal was driven close to full scale. Without it, a nearly
    // silent output would also pass the check against 1.
    EXPECT_GT(loudest, 0.8f);
    EXPECT_LE(loudest, 1.0f);
}

}  // namespace
