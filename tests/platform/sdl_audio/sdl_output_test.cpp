#include "platform/sdl_audio/sdl_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "engine/system/output_mixer.hpp"
#include "engine/system/sound_system.hpp"
#include "platform/resample/variable_resampler.hpp"
#include "tests/engine/system/test_sources.hpp"
#include "tests/platform/decode/test_audio.hpp"

namespace {

using engine::system::SoundSystem;
using namespace std::chrono_literals;

// SDL reads its driver choice from the environment when the audio subsystem starts, which each
// opening of the output does afresh.
void use_driver(const char* driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
}

TEST(SdlOutput, WhatTheSinkPlaysLeavesTheDeviceUnchanged) {
    test_audio::TempDir dir;
    const auto raw = dir / "out.raw";
    use_driver("disk");
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);  // as fast as the callback runs
    std::vector<float> played;
    unsigned channels = 0;
    unsigned rate = 0;
    {
        auto system = SoundSystem::try_new(platform::sdl_audio::open_default_output,
                                           platform::resample::converters());
        ASSERT_TRUE(system.has_value()) << system.error().message();
        const auto mixer = system->mixer();
        channels = mixer->channels();
        rate = mixer->sample_rate();
        EXPECT_GT(system->output_latency(), 0ns);

        // A swelling tone in the device's own rate and channels: passes through untouched.
        played = test_audio::sine(rate / 2, channels, rate, 523.25);
        for (std::size_t i = 0; i < played.size(); ++i)
            played[i] *= 0.2f + 0.8f * static_cast<float>(i) / static_cast<float>(played.size());
        auto sink = system->create_sink();
        ASSERT_TRUE(sink.has_value());
        sink->append(std::make_unique<test_sources::VectorSource>(played, channels, rate));
        for (int i = 0; i < 5000 && !sink->empty(); ++i) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(sink->empty());
        // Let the last blocks reach the file before the device closes.
        for (int i = 0; i < 2000; ++i) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(raw, ec);
            if (!ec && size >= (played.size() + 8192) * sizeof(float)) break;
            std::this_thread::sleep_for(1ms);
        }
    }
    // The float format is what this driver takes; the output starts with silence until the
    // sink is appended.
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> written;
    float x;
    while (in.read(reinterpret_cast<char*>(&x), sizeof x)) written.push_back(x);
    auto first = std::find_if(written.begin(), written.end(), [](float v) { return v != 0.0f; });
    ASSERT_NE(first, written.end());
    const auto at = static_cast<std::size_t>(first - written.begin());
    ASSERT_EQ(at % channels, 0u);
    // The tone starts with an exact zero in every channel, so the sound begins one frame earlier.
    const std::size_t start = at - channels;
    ASSERT_GE(written.size(), start + played.size());
    // A sink's first sound fades in over 5 ms, so that nothing starts with a click; from there on
    // every sample is the tone's own.
    const std::size_t fade = channels * (rate / 200);
    for (std::size_t i = 0; i < fade; ++i)
        ASSERT_LE(std::fabs(written[start + i]), std::fabs(played[i])) << "sample " << i;
    for (std::size_t i = fade; i < played.size(); ++i)
        ASSERT_EQ(written[start + i], played[i]) << "sample " << i;
}

TEST(SdlOutput, ADeviceWithAFixedBufferGivesTheLatency) {
    use_driver("dummy");
    auto device = platform::sdl_audio::open_default_output();
    ASSERT_TRUE(device.has_value()) << device.error().message();
    const auto config = (*device)->config();
    ASSERT_TRUE(config.buffer_frames.has_value());
    EXPECT_EQ(*config.buffer_frames & (*config.buffer_frames - 1), 0u) << "a power of two";
    device->reset();

    SoundSystem system(platform::sdl_audio::open_default_output, platform::resample::converters());
    ASSERT_TRUE(system.has_backend());
    EXPECT_EQ(
        system.output_latency(),
        common::from_seconds(static_cast<double>(*config.buffer_frames) / config.sample_rate));
}

TEST(SdlOutput, NoDeviceIsAStateNotAFailure) {
    use_driver("no-such-driver");
    SoundSystem system(platform::sdl_audio::open_default_output, platform::resample::converters());
    EXPECT_FALSE(system.has_backend());
    EXPECT_FALSE(system.create_sink().has_value());

    auto failed = SoundSystem::try_new(platform::sdl_audio::open_default_output,
                                       platform::resample::converters());
    ASSERT_FALSE(failed.has_value());
    const std::string message = failed.error().message();
    EXPECT_EQ(message.rfind("audio device initialization failed: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("audio device initialization failed: ").size());
}

}  // namespace
