#include "engine/system/sink_state.hpp"

namespace engine::system {

SinkState::SinkState(unsigned rate, unsigned channels, bool is_real_time,
                     std::shared_ptr<const RateConverterFactory> rate_converters)
    : device_rate(rate),
      device_channels(channels),
      real_time(is_real_time),
      converters(std::move(rate_converters)) {}

std::size_t SinkState::render(float* out, std::size_t frames) {
    if (paused.load(std::memory_order_relaxed)) return 0;
    const float rate = speed.load(std::memory_order_relaxed);
    if (!(rate > 0.0f)) return 0;  // a stopped tape: silent, and the position holds

    std::size_t produced = 0;
    while (produced < frames && current < queue.size()) {
        QueuedSource& source = *queue[current];
        produced += source.render(out + produced * device_channels, frames - produced, rate);
        if (source.finished()) {
            ++current;
            unfinished.fetch_sub(1, std::memory_order_relaxed);
            position_ns.store(0, std::memory_order_relaxed);
        } else {
            position_ns.store(source.position().count(), std::memory_order_relaxed);
        }
    }
    if (produced == 0) return 0;

    // A volume change glides over one block instead of stepping (a step clicks).
    const float target = volume.load(std::memory_order_relaxed);
    if (!volume_started_) {
        applied_volume_ = target;
        volume_started_ = true;
    }
    const std::size_t samples = produced * device_channels;
    if (applied_volume_ != target) {
        const float step = (target - applied_volume_) / static_cast<float>(produced);
        for (std::size_t f = 0; f < produced; ++f) {
            const float gain = applied_volume_ + step * static_cast<float>(f + 1);
            for (unsigned c = 0; c < device_channels; ++c) out[f * device_channels + c] *= gain;
        }
        applied_volume_ = target;
    } else if (target != 1.0f) {
        for (std::size_t i = 0; i < samples; ++i) out[i] *= target;
    }
    return produced;
}

}  // namespace engine::system
