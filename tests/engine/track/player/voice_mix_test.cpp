/*
 * Checks how a mono source is weighted and added into an interleaved stereo buffer that grows on
 * demand. The gain tests pin the pan law by itself; the mixing tests pass their gains directly, so
 * a fault in one does not hide in the other. Mixing is tried from a finished span and from a voice
 * that makes its samples as they are pulled, and both must honour the start frame and the optional
 * end frame. Positions are in frames, buffer sizes in samples, hence the factor 2.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/song/sound.hpp"
#include "engine/song/waveform.hpp"
#include "engine/synth/voice.hpp"
#include "engine/track/player/stereo_mix.hpp"

namespace {

using track::player::voices::mix_mono_into_stereo;
using track::player::voices::pan_gains;

TEST(PanGains, ConstantPowerAndClamped) {
    const auto centre = pan_gains(0.0f);
    EXPECT_EQ(centre.left, 0.70710677f);
    EXPECT_EQ(centre.right, 0.70710677f);

    const auto left = pan_gains(-1.0f);
    EXPECT_EQ(left.left, 1.0f);
    EXPECT_EQ(left.right, 0.0f);
    const auto right = pan_gains(1.0f);
    EXPECT_NEAR(right.left, 0.0f, 1e-7f);
    EXPECT_EQ(right.right, 1.0f);

    // Constant power means the squared gains add up to 1 at each pan: at the centre 0.7071 squared
    // is 0.5 a side.
    const auto half = pan_gains(0.5f);
    EXPECT_NEAR(half.left * half.left + half.right * half.right, 1.0f, 1e-6f);
    EXPECT_LT(half.left, half.right);

    struct Case {
        float pan, same_as;
    };
    // Out-of-range pans behave as the nearest edge, and NaN as the centre, so no pan puts a NaN
    // into the mix.
    const Case clamped[] = {{-7.0f, -1.0f},
                            {3.5f, 1.0f},
                            {std::numeric_limits<float>::infinity(), 1.0f},
                            {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Case& c : clamped) {
        EXPECT_EQ(pan_gains(c.pan).left, pan_gains(c.same_as).left) << c.pan;
        EXPECT_EQ(pan_gains(c.pan).right, pan_gains(c.same_as).right) << c.pan;
    }
}

TEST(MixMonoIntoStereo, GrowsTheBufferWithZerosUpToTheLastFrameWritten) {
    const std::vector<float> mono = {1.0f, -0.5f, 0.25f};
    std::vector<float> buffer;
    mix_mono_into_stereo(buffer, std::span<const float>(mono), 10, 0.5f, 2.0f);
    ASSERT_EQ(buffer.size(), 2u * (10 + 3));
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(buffer[i], 0.0f) << i;
    // Each mono sample becomes a left and right pair: -0.5 gives -0.5 * 0.5 = -0.25 and -0.5 * 2 =
    // -1.
    const std::vector<float> tail(buffer.begin() + 20, buffer.end());
    EXPECT_EQ(tail, (std::vector<float>{0.5f, 2.0f, -0.25f, -1.0f, 0.125f, 0.5f}));

    // Mixing again adds; a buffer already long enough keeps its length.
    mix_mono_into_stereo(buffer, std::span<const float>(mono), 11, 1.0f, 1.0f);
    // Frames 11 to 13 are written, so the 13-frame buffer grows by one. Sample 22 is the left of
    // frame 11, which already held -0.25; sample 27 is the right of the new frame 13.
    ASSERT_EQ(buffer.size(), 2u * 14);
    EXPECT_EQ(buffer[22], -0.25f + 1.0f);
    EXPECT_EQ(buffer[27], 0.25f);
}

TEST(MixMonoIntoStereo, StopsAtTheEndFrame) {
    const std::vector<float> mono = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    struct Case {
        std::uint64_t start;
        std::optional<std::uint64_t> end;
        std::size_t size;  // buffer samples afterwards
    };
    // The end is exclusive and counts from the start of the buffer, not from the start frame. An
    // end before the start must mix nothing rather than wrap round in unsigned arithmetic.
    const Case cases[] = {
        {10, 12, 24},  // two frames fit
        {10, 10, 0},   // none: the buffer is not grown
        {10, 3, 0},
        {0, 100, 10},  // the source ends first
        {0, std::nullopt, 10},
    };
    for (const Case& c : cases) {
        std::vector<float> buffer;
        mix_mono_into_stereo(buffer, std::span<const float>(mono), c.start, 1.0f, 1.0f, c.end);
        EXPECT_EQ(buffer.size(), c.size) << c.start;
    }
}

synth::Voice sine_voice(std::chrono::milliseconds length) {
    song::sound::Sound sound;
    sound.harmonics = {{"sine", 1, 1, 0}};
    sound.release = {0.005f, true, true};
    return synth::Voice(sound, 440.0f, length)
        .with_tables(synth::WaveTables{*song::standard_waveform("sine", synth::table_size)});
}

TEST(MixMonoIntoStereo, PullsAVoiceStraightIn) {
    synth::Voice reference = sine_voice(std::chrono::milliseconds(20));
    std::vector<float> samples;
    while (const auto s = reference.next()) samples.push_back(*s);
    // At 44100 Hz, 20 ms is 882 frames, and the 5 ms release adds 220 (220.5 rounded down) after
    // them.
    ASSERT_EQ(samples.size(), 882u + 220u);

    synth::Voice voice = sine_voice(std::chrono::milliseconds(20));
    std::vector<float> buffer;
    mix_mono_into_stereo(buffer, voice, 10, 0.25f, 0.75f);
    ASSERT_EQ(buffer.size(), 2 * (10 + samples.size()));
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // Exact equality holds because both voices are built alike and each sample is added to a
        // zero.
        ASSERT_EQ(buffer[2 * (10 + k)], 0.25f * samples[k]) << k;
        ASSERT_EQ(buffer[2 * (10 + k) + 1], 0.75f * samples[k]) << k;
    }

    // With an end frame the voice is pulled only up to it.
    synth::Voice cut = sine_voice(std::chrono::milliseconds(20));
    std::vector<float> short_buffer;
    mix_mono_into_stereo(short_buffer, cut, 100, 1.0f, 1.0f, 600);
    EXPECT_EQ(short_buffer.size(), 2u * 600);
    // Frames 100 to 599 take 500 samples; the voice stops there with its remaining 602 unpulled.
    EXPECT_EQ(cut.position(), 500u);

    // A voice with nothing to play leaves the buffer alone.
    song::sound::Sound silent;
    synth::Voice empty(silent, 440.0f, std::chrono::milliseconds(0));
    std::vector<float> untouched;
    mix_mono_into_stereo(untouched, empty, 10, 1.0f, 1.0f);
    EXPECT_TRUE(untouched.empty());
}

}  // namespace
