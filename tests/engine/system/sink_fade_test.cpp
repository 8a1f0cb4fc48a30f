// On a device, nothing starts or stops in one sample: pausing, holding the tape at speed 0,
// seeking, stopping and replacing what plays fade out and in over a few milliseconds, so that the
// output's second difference stays near a sine's own. Offline outputs cut as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/system/sink.hpp"
#include "tests/engine/system/test_sources.hpp"
#include "tests/platform/decode/test_audio.hpp"

namespace {

using engine::system::Sink;
using test_sources::OfflineRig;
using test_sources::VectorSource;
using namespace std::chrono_literals;

constexpr unsigned rate = 44100;
// Integer division: 44100 / 200 gives 220 frames.
constexpr std::size_t fade = rate / 200;  // 5 ms

// Measures clicks as the largest |x[i+1] - 2x[i] + x[i-1]|. A smooth tone keeps this small, while
// a jump from 0 to 0.5 scores about 0.5. Fewer than three samples give 0.
double largest_second_difference(const std::vector<float>& x) {
    double worst = 0;
    for (std::size_t i = 1; i + 1 < x.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(x[i + 1]) - 2.0 * x[i] + x[i - 1]));
    return worst;
}

// The 20 s tone outlasts the seeks and rendering in these tests. EXPECT is used because ASSERT
// cannot appear in a function that returns a value.
Sink sine_sink(OfflineRig& rig, double hz) {
    auto sink = rig.system.create_sink();
    EXPECT_TRUE(sink.has_value());
    sink->append(std::make_unique<VectorSource>(test_audio::sine(20 * rate, 1, rate, hz), 1, rate));
    return std::move(*sink);
}

TEST(SinkFade, NoChangeOnADeviceClicks) {
    struct Step {
        const char* name;
        // Takes the optional itself, so that a step can replace the whole sink as well as act on
        // it.
        std::function<void(std::optional<Sink>&, OfflineRig&)> change;  // renders nothing
    };
    // The steps run in order on one rig, each starting from the state the last one left: "resume"
    // needs the "pause" before it. In "load replaces the sink" the new sink is made before the old
    // one is assigned over, so both exist for a moment.
    const std::vector<Step> steps = {
        {"start: the tone fades in", [](auto&, auto&) {}},
        {"pause", [](auto& s, auto&) { s->pause(); }},
        {"resume", [](auto& s, auto&) { s->play(); }},
        {"seek", [](auto& s, auto&) { ASSERT_TRUE(s->try_seek(2345ms).has_value()); }},
        {"pause again", [](auto& s, auto&) { s->pause(); }},
        {"seek while paused, then resume",
         [](auto& s, auto&) {
             ASSERT_TRUE(s->try_seek(7100ms).has_value());
             s->play();
         }},
        {"seek twice at once",
         [](auto& s, auto&) {
             ASSERT_TRUE(s->try_seek(3001ms).has_value());
             ASSERT_TRUE(s->try_seek(4567ms).has_value());
         }},
        {"faster", [](auto& s, auto&) { s->set_speed(1.5f); }},
        {"tape held", [](auto& s, auto&) { s->set_speed(0.0f); }},
        {"tape runs", [](auto& s, auto&) { s->set_speed(1.0f); }},
        {"stop and play again",
         [](auto& s, auto&) {
             s->stop();
             s->append(std::make_unique<VectorSource>(test_audio::sine(rate, 1, rate, 523.0, 0.5f),
                                                      1, rate));
         }},
        {"load replaces the sink", [](auto& s, auto& rig) { s = sine_sink(rig, 330.0); }},
        {"stop", [](auto& s, auto&) { s->stop(); }},
    };
    // The highest tone heard: 440 Hz at 1.5 times the speed.
    const double own = 0.5 * std::pow(2 * M_PI * 660.0 / rate, 2);
    // A block of 64 frames spreads the 220-frame fade over several renders; 441 and 1024 hold it
    // within one.
    for (const std::size_t block : {std::size_t{64}, std::size_t{441}, std::size_t{1024}}) {
        OfflineRig rig(rate, 1, true);
        std::optional<Sink> sink = sine_sink(rig, 440.0);
        // Three samples of silence stand for what was heard before the first step, so the start of
        // the tone is measured too.
        std::vector<float> heard = {0.0f, 0.0f, 0.0f};
        for (const Step& step : steps) {
            // Carrying over the last three samples lets the measure see across the moment of the
            // change. It needs heard to hold at least three.
            std::vector<float> around(heard.end() - 3, heard.end());
            step.change(sink, rig);
            // Even at 64 frames a block, 12 blocks make 768 frames, well past the end of a fade.
            for (int i = 0; i < 12; ++i) {
                const auto part = rig.render(block);
                around.insert(around.end(), part.begin(), part.end());
            }
            // own is about 0.0044, so the limit is near 0.018, far below what a tone cut off at
            // its crest would score.
            EXPECT_LT(largest_second_difference(around), 4 * own)
                << step.name << ", blocks of " << block;
            heard = around;
        }
    }
}

TEST(SinkFade, PauseLosesAndRepeatsNothingAndIsExactSilenceWhilePaused) {
    // Both lengths exceed the fade, so the fade-in is over and the pause starts from full gain.
    for (const std::size_t before : {std::size_t{1000}, std::size_t{4321}}) {
        OfflineRig rig(rate, 1, true);
        auto sink = rig.system.create_sink();
        sink->append(std::make_unique<VectorSource>(test_sources::ramp(100000), 1, rate));
        const auto start = rig.render(before);
        // The sink's first sound fades in.
        for (std::size_t f = 0; f < before; ++f) {
            // The gain is already 1/220 on frame 0 and reaches 1 on frame 219.
            const float gain = std::min(1.0f, static_cast<float>(f + 1) / static_cast<float>(fade));
            ASSERT_EQ(start[f], static_cast<float>(f) * gain) << f;
        }
        sink->pause();
        const auto out = rig.render(fade + 3000);
        // The fade: the ramp goes on, scaled down to 0 frame by frame.
        for (std::size_t f = 0; f < fade; ++f) {
            // The mirror of the fade-in: 219/220 on the first frame and exactly 0 on frame 219.
            const float gain = static_cast<float>(fade - 1 - f) / static_cast<float>(fade);
            ASSERT_EQ(out[f], static_cast<float>(before + f) * gain) << f;
        }
        for (std::size_t f = fade; f < out.size(); ++f) ASSERT_EQ(out[f], 0.0f) << f;
        const auto held = sink->position();
        // The fade-out uses up source frames, so after 1000 frames the position rests at 1220, and
        // resuming continues from there.
        EXPECT_EQ(held, common::frames_to_duration(before + fade));
        rig.render(5000);
        EXPECT_EQ(sink->position(), held) << "paused, the source stays where it is";
        sink->play();
        const auto back = rig.render(fade + 10);
        for (std::size_t f = 0; f < back.size(); ++f) {
            const float gain = std::min(1.0f, static_cast<float>(f + 1) / static_cast<float>(fade));
            ASSERT_EQ(back[f], static_cast<float>(before + fade + f) * gain) << f;
        }
    }
}

TEST(SinkFade, AfterAStopTheDroppedSourcesFadeOutAndTheSinkIsEmpty) {
    OfflineRig rig(rate, 1, true);
    std::optional<Sink> sink = sine_sink(rig, 440.0);
    rig.render(1000);
    sink->stop();
    // The sink reports empty at once, although the dropped tone is still to be heard fading in the
    // next render.
    EXPECT_TRUE(sink->empty());
    const auto out = rig.render(2 * fade);
    EXPECT_NE(out[0], 0.0f) << "the fade-out plays";
    for (std::size_t f = fade; f < out.size(); ++f) ASSERT_EQ(out[f], 0.0f) << f;
    // A dropped sink fades out too, and then the mixer lets it go.
    sink = sine_sink(rig, 440.0);
    rig.render(1000);
    // Destroys the sink while its tone is playing; the rig still has to render the fade-out
    // without it.
    sink.reset();
    const auto dropped = rig.render(2 * fade);
    EXPECT_NE(dropped[0], 0.0f);
    for (std::size_t f = fade; f < dropped.size(); ++f) ASSERT_EQ(dropped[f], 0.0f) << f;
}

TEST(SinkFade, OfflineOutputsStillCutAtOnce) {
    OfflineRig rig(rate, 1, false);
    auto sink = rig.system.create_sink();
    sink->append(std::make_unique<VectorSource>(test_sources::ramp(100000), 1, rate));
    rig.render(1000);
    sink->pause();
    const auto paused = rig.render(100);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float x) { return x == 0.0f; }));
    sink->play();
    // Frames 0 to 999 were played before the pause and the silence used up none, so the next is
    // 1000, at full gain.
    EXPECT_EQ(rig.render(1)[0], 1000.0f);
    ASSERT_TRUE(sink->try_seek(100ms).has_value());
    // 100 ms at 44100 Hz is frame 4410, again heard unscaled.
    EXPECT_EQ(rig.render(1)[0], 4410.0f);
}

}  // namespace
