#pragma once
// An output without a device: the caller pulls frames by hand at a rate and channel count of its
// choice. Tests listen through it, and offline renderers use it to write what would be heard.

#include <memory>
#include <span>

#include "engine/system/output_device.hpp"

namespace engine::system {

class OfflineOutput final : public OutputDevice {
public:
    explicit OfflineOutput(unsigned sample_rate = common::frame_rate, unsigned channels = 2);

    OutputConfig config() const override;
    bool real_time() const override { return false; }
    std::expected<void, common::TextError> start(std::shared_ptr<OutputMixer> mixer) override;

    // Fills `out` (interleaved, whole frames) with what the mixer plays next; silence before
    // `start`.
    void render(std::span<float> out);

private:
    OutputConfig config_;
    std::shared_ptr<OutputMixer> mixer_;
};

}  // namespace engine::system
