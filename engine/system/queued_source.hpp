#pragma once
// One source in a sink's queue with everything it needs to play into the device without
// allocating on the audio thread: a resampler for speed and rate changes, a channel map and
// scratch buffers, all made when it is queued. Not thread-safe: the sink's lock guards it.

#include <expected>
#include <memory>
#include <vector>

#include "common/duration.hpp"
#include "common/error.hpp"
#include "engine/system/channel_map.hpp"
#include "engine/system/sample_source.hpp"
#include "platform/resample/variable_resampler.hpp"

namespace engine::system {

class QueuedSource final : private platform::resample::ResamplerInput {
public:
    static std::expected<std::unique_ptr<QueuedSource>, common::TextError> create(
        std::unique_ptr<SampleSource> source, unsigned device_rate, unsigned device_channels,
        std::size_t max_frames);

    // Writes up to `frames` (at most max_frames) device frames at `speed` (> 0) into `out`.
    // Returns how many; fewer means the source has ended and `finished` is true. At speed 1 and
    // equal rates the samples are the source's own, untouched.
    std::size_t render(float* out, std::size_t frames, float speed);

    bool finished() const { return finished_; }
    // Time into the source of what has been rendered.
    common::Duration position() const;
    std::expected<void, common::TextError> seek(common::Duration position);

    QueuedSource(std::unique_ptr<SampleSource> source, unsigned device_rate,
                 unsigned device_channels, std::size_t max_frames);

private:
    std::size_t supply(const float*& data) override;

    std::unique_ptr<SampleSource> source_;
    const unsigned source_rate_;
    const unsigned device_rate_;
    ChannelMap map_;
    std::optional<platform::resample::VariableResampler> resampler_;
    std::vector<float> block_;  // source-channel frames before channel mapping
    std::vector<float> input_;  // what the resampler reads from
    bool resampling_ = false;
    bool finished_ = false;
    double played_frames_ = 0.0;  // in source frames
};

}  // namespace engine::system
