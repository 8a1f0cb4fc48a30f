/*
 * Passes each pull on to the mixer given to `start`, on the caller's own thread, and writes
 * silence while there is none.
 */
#include "engine/system/offline_output.hpp"

#include <algorithm>

#include "engine/system/output_mixer.hpp"

namespace engine::system {

OfflineOutput::OfflineOutput(unsigned sample_rate, unsigned channels, bool real_time)
    : config_{sample_rate, channels, std::nullopt}, real_time_(real_time) {}

OutputConfig OfflineOutput::config() const {
    return config_;
}

std::expected<void, common::TextError> OfflineOutput::start(std::shared_ptr<OutputMixer> mixer) {
    mixer_ = std::move(mixer);
    return {};
}

std::size_t OfflineOutput::render(std::span<float> out) {
    if (mixer_ != nullptr) return mixer_->render(out);
    std::fill(out.begin(), out.end(), 0.0f);
    // No frame was played by a sink, though all of `out` was written.
    return 0;
}

}  // namespace engine::system
