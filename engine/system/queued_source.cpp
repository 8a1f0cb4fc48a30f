#include "engine/system/queued_source.hpp"

#include <algorithm>
#include <cmath>

namespace engine::system {

namespace {
constexpr std::size_t input_chunk_frames = 256;
}

QueuedSource::QueuedSource(std::unique_ptr<SampleSource> source, unsigned device_rate,
                           unsigned device_channels, std::size_t max_frames)
    : source_(std::move(source)),
      source_rate_(source_->sample_rate()),
      device_rate_(device_rate),
      map_(source_->channels(), device_channels),
      block_(max_frames * source_->channels()),
      input_(input_chunk_frames * source_->channels()) {}

std::expected<std::unique_ptr<QueuedSource>, common::TextError> QueuedSource::create(
    std::unique_ptr<SampleSource> source, unsigned device_rate, unsigned device_channels,
    std::size_t max_frames) {
    if (source == nullptr || source->channels() == 0 || source->sample_rate() == 0)
        return std::unexpected(common::TextError("the source has no channels or no rate"));
    auto queued =
        std::make_unique<QueuedSource>(std::move(source), device_rate, device_channels, max_frames);
    auto resampler = platform::resample::VariableResampler::create(queued->map_.from(), *queued);
    if (!resampler) return std::unexpected(resampler.error());
    queued->resampler_.emplace(std::move(*resampler));
    return queued;
}

std::size_t QueuedSource::supply(const float*& data) {
    data = input_.data();
    return source_->fill(input_) / map_.from();
}

std::size_t QueuedSource::render(float* out, std::size_t frames, float speed) {
    if (finished_) return 0;
    const unsigned channels = map_.from();
    std::size_t got = 0;
    if (speed == 1.0f && source_rate_ == device_rate_) {
        // Straight through: no resampler, so the samples arrive bit for bit.
        if (resampling_) {
            resampler_->reset();
            resampling_ = false;
        }
        float* target = map_.identity() ? out : block_.data();
        got = source_->fill(std::span<float>(target, frames * channels)) / channels;
        if (!map_.identity()) map_.apply(block_.data(), out, got);
        played_frames_ += static_cast<double>(got);
    } else {
        resampling_ = true;
        double ratio = static_cast<double>(device_rate_) /
                       (static_cast<double>(source_rate_) * static_cast<double>(speed));
        ratio = std::clamp(ratio, platform::resample::VariableResampler::min_ratio,
                           platform::resample::VariableResampler::max_ratio);
        got = resampler_->read(ratio, std::span<float>(block_.data(), frames * channels));
        map_.apply(block_.data(), out, got);
        played_frames_ += static_cast<double>(got) / ratio;
    }
    if (got < frames) finished_ = true;
    return got;
}

common::Duration QueuedSource::position() const {
    return common::from_seconds(played_frames_ / static_cast<double>(source_rate_));
}

std::expected<void, common::TextError> QueuedSource::seek(common::Duration position) {
    auto result = source_->try_seek(position);
    if (!result) return result;
    resampler_->reset();
    resampling_ = false;
    finished_ = false;
    played_frames_ = std::round(common::to_seconds(position) * source_rate_);
    return {};
}

}  // namespace engine::system
