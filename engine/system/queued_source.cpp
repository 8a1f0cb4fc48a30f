#include "engine/system/queued_source.hpp"

#include <algorithm>
#include <cmath>

namespace engine::system {

namespace {

// Frames handed to the converter at a time.
constexpr std::size_t input_chunk_frames = 256;

// The history holds what the converter may have pulled ahead of its position (its filter's reach
// and the chunks in flight) plus the frames it needs behind a position to start there, at the
// lowest ratio it plays.
std::size_t history_frames(const RateConverterFactory& converters) {
    const auto reach =
        static_cast<std::size_t>(std::ceil(converters.reach(converters.min_ratio())));
    return 2 * (reach + 1) + 4 * input_chunk_frames;
}

}  // namespace

QueuedSource::QueuedSource(std::unique_ptr<SampleSource> source, unsigned device_rate,
                           unsigned device_channels, std::size_t max_frames,
                           std::shared_ptr<const RateConverterFactory> converters)
    : converters_(std::move(converters)),
      source_(std::move(source)),
      source_rate_(source_->sample_rate()),
      device_rate_(device_rate),
      map_(source_->channels(), device_channels),
      block_(max_frames * source_->channels()),
      silence_(input_chunk_frames * source_->channels(), 0.0f),
      history_(source_->channels(), history_frames(*converters_)) {}

std::expected<std::unique_ptr<QueuedSource>, common::TextError> QueuedSource::create(
    std::unique_ptr<SampleSource> source, unsigned device_rate, unsigned device_channels,
    std::size_t max_frames, std::shared_ptr<const RateConverterFactory> converters) {
    if (source == nullptr || source->channels() == 0 || source->sample_rate() == 0)
        return std::unexpected(common::TextError("the source has no channels or no rate"));
    if (converters == nullptr) return std::unexpected(common::TextError("no rate converter"));
    auto queued = std::make_unique<QueuedSource>(std::move(source), device_rate, device_channels,
                                                 max_frames, std::move(converters));
    auto converter = queued->converters_->create(queued->map_.from(), *queued);
    if (!converter) return std::unexpected(converter.error());
    if (*converter == nullptr) return std::unexpected(common::TextError("no rate converter"));
    queued->converter_ = std::move(*converter);
    return queued;
}

std::size_t QueuedSource::pull(std::size_t frames) {
    if (source_ended_ || frames == 0) return 0;
    const std::span<float> space = history_.append_space(frames);
    const std::size_t written = source_->fill(space);
    if (written < space.size()) source_ended_ = true;
    const std::size_t got = written / map_.from();
    history_.commit(got);
    return got;
}

std::size_t QueuedSource::supply(const float*& data) {
    if (feed_ == history_.end() && pull(input_chunk_frames) == 0) {
        // Past the source's end the converter gets silence, so that its filter plays out the
        // last frames; `render_resampled` stops it where the source ended.
        data = silence_.data();
        return silence_.size() / map_.from();
    }
    const std::size_t n = history_.contiguous(feed_, input_chunk_frames);
    data = history_.at(feed_);
    feed_ += n;
    return n;
}

std::size_t QueuedSource::render(float* out, std::size_t frames, float speed) {
    if (finished_) return 0;
    std::size_t got = 0;
    if (speed == 1.0f && source_rate_ == device_rate_) {
        if (resampling_) {
            // Go on at the frame the converter would have played next; what it had pulled ahead
            // of that is still in the history and plays again.
            resampling_ = false;
            next_frame_ =
                std::clamp(std::round(next_frame_), static_cast<double>(history_.oldest()),
                           static_cast<double>(history_.end()));
        }
        got = render_straight(out, frames);
    } else {
        const double ratio = converters_->clamp_ratio(
            static_cast<double>(device_rate_) /
            (static_cast<double>(source_rate_) * static_cast<double>(speed)));
        if (!resampling_) start_resampling(ratio);
        got = render_resampled(out, frames, ratio);
    }
    if (got < frames) finished_ = true;
    return got;
}

std::size_t QueuedSource::render_straight(float* out, std::size_t frames) {
    // Through the history, so that the frames stay at hand for a later start of the converter;
    // copies keep them bit for bit.
    auto frame = static_cast<std::uint64_t>(next_frame_);
    std::size_t done = 0;
    while (done < frames) {
        if (frame == history_.end() && pull(frames - done) == 0) break;
        const std::size_t n = history_.contiguous(frame, frames - done);
        if (n == 0) break;
        map_.apply(history_.at(frame), out + done * map_.to(), n);
        done += n;
        frame += n;
    }
    next_frame_ = static_cast<double>(frame);
    return done;
}

void QueuedSource::start_resampling(double ratio) {
    converter_->reset();
    resampling_ = true;
    const auto start = static_cast<std::uint64_t>(next_frame_);
    const auto lead = static_cast<std::uint64_t>(std::ceil(converters_->reach(ratio))) + 1;
    feed_ = std::max(start > lead ? start - lead : 0, history_.oldest());
    // At ratio 1 output frame k lies on input frame k: the frames before the start pass through
    // the filter and are dropped, leaving it at the start with the real signal behind it.
    const std::size_t block_frames = block_.size() / map_.from();
    for (std::uint64_t skip = start - feed_; skip > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(skip, block_frames));
        const std::size_t got =
            converter_->read(1.0, std::span<float>(block_.data(), n * map_.from()));
        if (got == 0) break;
        skip -= got;
    }
    next_frame_ = static_cast<double>(start);
}

std::size_t QueuedSource::render_resampled(float* out, std::size_t frames, double ratio) {
    std::size_t got =
        converter_->read(ratio, std::span<float>(block_.data(), frames * map_.from()));
    if (source_ended_) {
        // Output frame k lies at source frame next_frame_ + k / ratio: the stream ends with the
        // last one before the source's end. The margin keeps a frame that lands on the end by
        // exact arithmetic (a speed of 3 over 44100 frames) from counting through rounding.
        const double left = (static_cast<double>(history_.end()) - next_frame_) * ratio;
        const double last = std::max(0.0, std::ceil(left - 1e-6));
        got = std::min(got, static_cast<std::size_t>(std::min(last, static_cast<double>(got))));
    }
    map_.apply(block_.data(), out, got);
    next_frame_ += static_cast<double>(got) / ratio;
    return got;
}

common::Duration QueuedSource::position() const {
    return common::from_seconds((seek_frame_ + next_frame_) / static_cast<double>(source_rate_));
}

std::expected<void, common::TextError> QueuedSource::seek(common::Duration position) {
    auto result = source_->try_seek(position);
    if (!result) return result;
    converter_->reset();
    history_.clear();
    source_ended_ = false;
    resampling_ = false;
    finished_ = false;
    feed_ = 0;
    next_frame_ = 0.0;
    seek_frame_ = std::round(common::to_seconds(position) * source_rate_);
    return {};
}

}  // namespace engine::system
