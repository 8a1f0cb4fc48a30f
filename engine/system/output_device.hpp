#pragma once
// The engine's view of an audio output: a device that, once started, pulls interleaved 32-bit
// float frames from an output mixer in its own format. Platform adapters implement it (SDL for
// the real device); OfflineOutput is the one without a device, pulled by hand.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "common/error.hpp"
#include "common/frame_rate.hpp"

namespace engine::system {

class OutputMixer;

struct OutputConfig {
    unsigned sample_rate = common::frame_rate;
    unsigned channels = 2;
    // Frames per device buffer when the device fixes it.
    std::optional<std::size_t> buffer_frames;
};

class OutputDevice {
public:
    virtual ~OutputDevice() = default;

    // The configuration the device was opened with; the mixer renders in it.
    virtual OutputConfig config() const = 0;

    // False for outputs that are pulled by their caller rather than by a device clock: sources
    // may then wait for their producers instead of playing silence.
    virtual bool real_time() const { return true; }

    // Starts pulling from the mixer (on the device's own thread for a real device). Called once.
    virtual std::expected<void, common::TextError> start(std::shared_ptr<OutputMixer> mixer) = 0;
};

// Opens the output device the sound system plays on.
using DeviceOpener =
    std::function<std::expected<std::unique_ptr<OutputDevice>, common::TextError>()>;

}  // namespace engine::system
