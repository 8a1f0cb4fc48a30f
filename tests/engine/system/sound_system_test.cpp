/*
 * Checks how a sound system behaves with a failing device, a device of fixed buffer size and an
 * offline rig. Device factories are passed in, so a test chooses whether opening succeeds. The
 * constructor turns a failure into a system without a backend, while try_new returns the error.
 * The remaining tests render through the rig and tell sinks apart by the sum of their constant
 * levels.
 */
#include "engine/system/sound_system.hpp"

#include <gtest/gtest.h>

#include "engine/system/output_mixer.hpp"
#include "tests/engine/system/test_sources.hpp"

namespace {

using engine::system::OutputConfig;
using engine::system::OutputDevice;
using engine::system::SoundSystem;
using test_sources::converters;
using namespace std::chrono_literals;

// A factory that always fails; its text has to reappear as the cause of the error from try_new.
std::expected<std::unique_ptr<OutputDevice>, common::TextError> no_device() {
    return std::unexpected(common::TextError("no device here"));
}

// A device that fixes its buffer size and is never pulled.
class FixedBufferDevice : public OutputDevice {
public:
    OutputConfig config() const override { return {48000, 2, 1024}; }
    // Reports success without keeping the mixer or rendering from it, which is enough to open a
    // system and create sinks.
    std::expected<void, common::TextError> start(
        std::shared_ptr<engine::system::OutputMixer>) override {
        return {};
    }
};

TEST(SoundSystem, WithoutADeviceEverythingIsQuietlyAbsent) {
    // A failed device and a default-constructed system must behave alike. The ambient calls at the
    // end of the loop return nothing to check; they only have to be harmless without a sink.
    SoundSystem systems[] = {SoundSystem(no_device, converters()), SoundSystem()};
    for (SoundSystem& system : systems) {
        EXPECT_FALSE(system.has_backend());
        EXPECT_FALSE(system.create_sink().has_value());
        EXPECT_EQ(system.mixer(), nullptr);
        EXPECT_EQ(system.output_latency(), 0ns);
        EXPECT_EQ(system.ambient_sink(), nullptr);
        system.set_ambient_volume(0.5f);
        system.stop_ambient();
    }
}

TEST(SoundSystem, TryNewReportsWhyTheDeviceFailed) {
    auto failed = SoundSystem::try_new(no_device, converters());
    ASSERT_FALSE(failed.has_value());
    // The outer message includes the device's own text, and the original error also stays
    // reachable as the cause.
    EXPECT_EQ(failed.error().message(), "audio device initialization failed: no device here");
    ASSERT_NE(failed.error().cause(), nullptr);
    EXPECT_EQ(failed.error().cause()->message(), "no device here");

    const auto fixed_device =
        []() -> std::expected<std::unique_ptr<OutputDevice>, common::TextError> {
        return std::make_unique<FixedBufferDevice>();
    };
    auto opened = SoundSystem::try_new(fixed_device, converters());
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->has_backend());
    EXPECT_TRUE(opened->create_sink().has_value());

    // Sinks could not play a source at another rate or speed: no backend either.
    auto unconverted = SoundSystem::try_new(fixed_device, nullptr);
    ASSERT_FALSE(unconverted.has_value());
    EXPECT_EQ(unconverted.error().message(),
              "audio device initialization failed: no rate converter");
}

TEST(SoundSystem, LatencyIsOneDeviceBufferWhenTheDeviceFixesIt) {
    SoundSystem fixed(
        []() -> std::expected<std::unique_ptr<OutputDevice>, common::TextError> {
            return std::make_unique<FixedBufferDevice>();
        },
        converters());
    // 1024 / 48000 s is 21333333.3 ns, cut to whole nanoseconds.
    EXPECT_EQ(fixed.output_latency(), 21333333ns);  // 1024 / 48000 s

    test_sources::OfflineRig offline;  // the offline output chooses no buffer size
    EXPECT_EQ(offline.system.output_latency(), 0ns);
}

TEST(SoundSystem, AmbientSinkHasItsOwnVolumeAndStops) {
    test_sources::OfflineRig rig(44100, 1);
    ASSERT_NE(rig.system.ambient_sink(), nullptr);
    rig.system.ambient_sink()->append(test_sources::constant(0.5f, 100000, 1, 44100));
    rig.system.set_ambient_volume(0.5f);
    // A source level of 0.5 at volume 0.5 gives 0.25; the volume was set before the first render,
    // so no glide is heard.
    EXPECT_EQ(rig.render(4)[2], 0.25f);
    rig.system.stop_ambient();
    EXPECT_EQ(rig.render(4)[2], 0.0f);
}

TEST(SoundSystem, SinksFromTheMixerPlayAlongsideOthers) {
    test_sources::OfflineRig rig(44100, 1);
    auto mixer = rig.system.mixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->sample_rate(), 44100u);
    EXPECT_EQ(mixer->channels(), 1u);
    // The mixer hands out a sink directly, whereas the system's result may be absent. Both feed
    // the same output: 0.125 + 0.5 = 0.625.
    auto own = mixer->create_sink();
    auto app = rig.system.create_sink();
    own.append(test_sources::constant(0.125f, 100, 1, 44100));
    app->append(test_sources::constant(0.5f, 100, 1, 44100));
    EXPECT_EQ(rig.render(4)[0], 0.625f);
}

TEST(SoundSystem, SinksMayOutliveTheSystem) {
    // Optional, so that the sink can be declared outside the rig's scope and filled inside it.
    std::optional<engine::system::Sink> sink;
    {
        test_sources::OfflineRig rig;
        sink = rig.system.create_sink();
        sink->append(test_sources::constant(0.5f, 100, 2, 44100));
    }
    // The rig and its system are destroyed by now; the sink must still accept control calls, and
    // stop must empty it although nothing renders any more.
    sink->pause();
    sink->stop();
    EXPECT_TRUE(sink->empty());
}

}  // namespace
