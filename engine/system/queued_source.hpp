#pragma once
// One source in a sink's queue with everything it needs to play into the device without
// allocating on the audio thread: a rate converter for speed and rate changes, a channel map, the
// history of the frames pulled from the source and scratch buffers, all made when it is queued.
// Not thread-safe: the sink's lock guards it.
//
// At speed 1 and equal rates the source's frames go straight through; otherwise the converter
// plays them. Every frame pulled from the source is kept for a while, so a change between the
// two ways is seamless: the straight way goes on at the frame the converter would have played
// next, replaying what the converter had pulled ahead, and the converter starts on the frames
// just played, not on silence.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "common/duration.hpp"
#include "common/error.hpp"
#include "engine/system/channel_map.hpp"
#include "engine/system/frame_history.hpp"
#include "engine/system/rate_converter.hpp"
#include "engine/system/sample_source.hpp"

namespace engine::system {

class QueuedSource final : private RateConverterInput {
public:
    // `converters` makes the source's rate converter (and must stay alive with it).
    static std::expected<std::unique_ptr<QueuedSource>, common::TextError> create(
        std::unique_ptr<SampleSource> source, unsigned device_rate, unsigned device_channels,
        std::size_t max_frames, std::shared_ptr<const RateConverterFactory> converters);

    // Writes up to `frames` (at most max_frames) device frames at `speed` (> 0) into `out`.
    // Returns how many; fewer means the source has ended and `finished` is true. At speed 1 and
    // equal rates the samples are the source's own, untouched. A change of speed takes effect
    // from the first frame written, without losing or repeating any part of the source. Through
    // the converter the stream ends exactly where the source does: its length is the source's
    // frames over the ratio, rounded up, with the last frames played out, not cut or padded.
    std::size_t render(float* out, std::size_t frames, float speed);

    bool finished() const { return finished_; }
    // Time into the source of the next frame to be rendered.
    common::Duration position() const;
    std::expected<void, common::TextError> seek(common::Duration position);

    QueuedSource(std::unique_ptr<SampleSource> source, unsigned device_rate,
                 unsigned device_channels, std::size_t max_frames,
                 std::shared_ptr<const RateConverterFactory> converters);

private:
    std::size_t supply(const float*& data) override;

    // Pulls up to `frames` more frames from the source into the history; fewer (or none) only
    // once the source has ended.
    std::size_t pull(std::size_t frames);
    std::size_t render_straight(float* out, std::size_t frames);
    std::size_t render_resampled(float* out, std::size_t frames, double ratio);
    // Restarts the converter at the frame the straight way would play next, feeding it the
    // frames before that one first so that it starts in the middle of the signal.
    void start_resampling(double ratio);

    std::shared_ptr<const RateConverterFactory> converters_;
    std::unique_ptr<SampleSource> source_;
    const unsigned source_rate_;
    const unsigned device_rate_;
    ChannelMap map_;
    std::unique_ptr<RateConverter> converter_;
    std::vector<float> block_;    // source-channel frames before channel mapping
    std::vector<float> silence_;  // what the converter reads past the source's end
    FrameHistory history_;        // frames numbered from the last seek
    bool source_ended_ = false;
    bool resampling_ = false;
    bool finished_ = false;
    std::uint64_t feed_ = 0;  // the next history frame the converter takes in
    // Source frame (from the last seek) of the next frame rendered: whole on the straight way,
    // fractional while resampling.
    double next_frame_ = 0.0;
    double seek_frame_ = 0.0;  // where the last seek landed, in source frames
};

}  // namespace engine::system
