#pragma once
// An output without a device: the caller pulls frames by hand at a rate and channel count of its
// choice. Tests listen through it, and offline renderers use it to write what would be heard.

#include <memory>
#include <span>

#include "engine/system/output_device.hpp"

namespace engine::system {

class OfflineOutput final : public OutputDevice {
public:
    // `real_time`: the caller pulls at a device's pace and stands for one, so what plays does not
    // wait for what is not ready (benchmarks and tests of live playback); otherwise it does.
    explicit OfflineOutput(unsigned sample_rate = common::frame_rate, unsigned channels = 2,
                           bool real_time = false);

    OutputConfig config() const override;
    bool real_time() const override { return real_time_; }
    std::expected<void, common::TextError> start(std::shared_ptr<OutputMixer> mixer) override;

    // Fills `out` (interleaved, whole frames) with what the mixer plays next; silence before
    // `start`. Returns the frames up to the last one a sink played (`OutputMixer::render`).
    std::size_t render(std::span<float> out);

private:
    OutputConfig config_;
    bool real_time_ = false;
    std::shared_ptr<OutputMixer> mixer_;
};

}  // namespace engine::system
