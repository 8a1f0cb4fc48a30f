/*
 * Opens the output device, builds a mixer to its rate and channel count, starts the device on that
 * mixer and connects the ambient sink. All of this lives in one heap-allocated backend, which is
 * stored only once every step has succeeded. A null backend is therefore the whole of the silent
 * state, and each public operation tests for it before touching the mixer, sink or device
 * settings.
 */
#include "engine/system/sound_system.hpp"

#include "engine/system/output_mixer.hpp"

namespace engine::system {

struct SoundSystem::Backend {
    // Destroyed in reverse order: the device (and with it the stream) first, then the ambient
    // sink, then the mixer.
    std::shared_ptr<OutputMixer> mixer;
    // Optional because a Sink can only be made by the mixer, which is not there yet when the
    // backend is created.
    std::optional<Sink> ambient;
    OutputConfig config;
    std::unique_ptr<OutputDevice> device;
};

std::expected<std::unique_ptr<SoundSystem::Backend>, common::TextError> SoundSystem::open(
    const DeviceOpener& opener, std::shared_ptr<const RateConverterFactory> converters) {
    if (!opener) return std::unexpected(common::TextError("no audio output"));
    if (converters == nullptr) return std::unexpected(common::TextError("no rate converter"));
    auto device = opener();
    if (!device) return std::unexpected(device.error());
    if (*device == nullptr) return std::unexpected(common::TextError("no audio output"));
    auto backend = std::make_unique<Backend>();
    // Read before the mixer is made, which needs both numbers; a zero rate would also divide by
    // zero in output_latency().
    backend->config = (*device)->config();
    if (backend->config.sample_rate == 0 || backend->config.channels == 0)
        return std::unexpected(common::TextError("the device reports no rate or no channels"));
    backend->mixer = OutputMixer::create(backend->config.sample_rate, backend->config.channels,
                                         (*device)->real_time(), std::move(converters));
    // The device stays in the local until it has started, so on failure it is dropped together
    // with the half-built backend.
    if (auto started = (*device)->start(backend->mixer); !started)
        return std::unexpected(started.error());
    backend->device = std::move(*device);
    backend->ambient.emplace(backend->mixer->create_sink());
    return backend;
}

SoundSystem::SoundSystem() = default;

SoundSystem::SoundSystem(const DeviceOpener& opener,
                         std::shared_ptr<const RateConverterFactory> converters) {
    if (auto backend = open(opener, std::move(converters))) backend_ = std::move(*backend);
}

std::expected<SoundSystem, SoundSystemError> SoundSystem::try_new(
    const DeviceOpener& opener, std::shared_ptr<const RateConverterFactory> converters) {
    auto backend = open(opener, std::move(converters));
    if (!backend) return std::unexpected(SoundSystemError(backend.error().message()));
    SoundSystem system;
    system.backend_ = std::move(*backend);
    return system;
}

// Defaulted here rather than in the header, where Backend is still an incomplete type that
// unique_ptr could not destroy.
SoundSystem::SoundSystem(SoundSystem&&) noexcept = default;
SoundSystem& SoundSystem::operator=(SoundSystem&&) noexcept = default;
SoundSystem::~SoundSystem() = default;

std::optional<Sink> SoundSystem::create_sink() {
    if (backend_ == nullptr) return std::nullopt;
    return backend_->mixer->create_sink();
}

// The result shares ownership, so a holder keeps the mixer alive even after this object is gone.
std::shared_ptr<OutputMixer> SoundSystem::mixer() const {
    return backend_ != nullptr ? backend_->mixer : nullptr;
}

common::Duration SoundSystem::output_latency() const {
    if (backend_ == nullptr || !backend_->config.buffer_frames) return common::Duration::zero();
    // 480 frames at 48000 Hz give 10 ms.
    return common::from_seconds(static_cast<double>(*backend_->config.buffer_frames) /
                                static_cast<double>(backend_->config.sample_rate));
}

void SoundSystem::set_ambient_volume(float volume) {
    if (backend_ != nullptr) backend_->ambient->set_volume(volume);
}

void SoundSystem::stop_ambient() {
    if (backend_ != nullptr) backend_->ambient->stop();
}

Sink* SoundSystem::ambient_sink() {
    // The sink lies inside the heap-allocated backend, so the pointer survives a move of the
    // SoundSystem but not the backend's destruction.
    return backend_ != nullptr ? &*backend_->ambient : nullptr;
}

}  // namespace engine::system
