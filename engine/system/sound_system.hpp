#pragma once
// The program's single connection to the audio output: the device, the output mixer every sink
// feeds, and the ambient sink. Without a device (opening failed) it is a normal, silent state:
// no sinks are handed out and every other operation does nothing. Used from the window thread.

#include <expected>
#include <memory>
#include <optional>

#include "common/duration.hpp"
#include "engine/system/output_device.hpp"
#include "engine/system/rate_converter.hpp"
#include "engine/system/sink.hpp"
#include "engine/system/sound_system_error.hpp"

namespace engine::system {

class SoundSystem {
public:
    // No backend: the state of a machine without an output device.
    SoundSystem();
    // Opens the device; a failure is dropped and leaves the system without a backend.
    // `converters` make the rate converters that play sources at other rates and speeds.
    SoundSystem(const DeviceOpener& opener, std::shared_ptr<const RateConverterFactory> converters);
    // Opens the device; a failure is "audio device initialization failed: {reason}".
    static std::expected<SoundSystem, SoundSystemError> try_new(
        const DeviceOpener& opener, std::shared_ptr<const RateConverterFactory> converters);

    SoundSystem(SoundSystem&&) noexcept;
    SoundSystem& operator=(SoundSystem&&) noexcept;
    // Stops the stream first, then drops the ambient sink.
    ~SoundSystem();

    bool has_backend() const { return backend_ != nullptr; }

    // A new sink on the output mixer; none without a backend.
    std::optional<Sink> create_sink();

    // The mixer new sinks connect to (the song player makes its own sinks from it); null without
    // a backend.
    std::shared_ptr<OutputMixer> mixer() const;

    // One device buffer (frames / rate); zero without a backend or a fixed buffer size.
    common::Duration output_latency() const;

    void set_ambient_volume(float volume);
    void stop_ambient();
    // The sink for ambient sound; null without a backend.
    Sink* ambient_sink();

private:
    struct Backend;
    static std::expected<std::unique_ptr<Backend>, common::TextError> open(
        const DeviceOpener& opener, std::shared_ptr<const RateConverterFactory> converters);

    std::unique_ptr<Backend> backend_;
};

}  // namespace engine::system
