/*
 * Adds the blocks of a shared list of sink states into one output buffer. The list changes under
 * `sinks_mutex_` in `create_sink` and `disconnect`, while `render` only tries that lock and gives
 * silence when it fails. Closed sinks leave the list in those two calls, not in `render`, so the
 * audio thread never drops them from it.
 */
#include "engine/system/output_mixer.hpp"

#include <algorithm>

#include "engine/system/sink_state.hpp"

namespace engine::system {

std::shared_ptr<OutputMixer> OutputMixer::create(
    unsigned sample_rate, unsigned channels, bool real_time,
    std::shared_ptr<const RateConverterFactory> converters) {
    return std::make_shared<OutputMixer>(sample_rate, channels, real_time, std::move(converters));
}

// At least one channel, because `render` divides by `channels_`. The scratch block is sized here
// so that `render` need not allocate.
OutputMixer::OutputMixer(unsigned sample_rate, unsigned channels, bool real_time,
                         std::shared_ptr<const RateConverterFactory> converters)
    : sample_rate_(sample_rate),
      channels_(std::max(1u, channels)),
      real_time_(real_time),
      converters_(std::move(converters)),
      sink_block_(max_block_frames * channels_) {}

Sink OutputMixer::create_sink() {
    auto state = std::make_shared<SinkState>(sample_rate_, channels_, real_time_, converters_);
    std::vector<std::shared_ptr<SinkState>> removed;  // released after the lock
    {
        std::lock_guard lock(sinks_mutex_);
        removed = drop_closed();
        sinks_.push_back(state);
    }
    // `shared_from_this` needs a mixer already owned by a shared pointer, as `create` makes it.
    return Sink(shared_from_this(), std::move(state));
}

void OutputMixer::disconnect(const SinkState*) {
    // Declared before the guard and so destroyed after it: freeing a sink's state does not prolong
    // the time `render` finds the list locked.
    std::vector<std::shared_ptr<SinkState>> removed;  // released after the lock
    std::lock_guard lock(sinks_mutex_);
    removed = drop_closed();
}

std::vector<std::shared_ptr<SinkState>> OutputMixer::drop_closed() {
    std::vector<std::shared_ptr<SinkState>> removed;
    const auto gone = [](const std::shared_ptr<SinkState>& s) {
        return s->closed.load() && !s->fading_out();
    };
    // Moving a pointer out leaves null in its place, which the erase below relies on.
    for (auto& sink : sinks_)
        if (gone(sink)) removed.push_back(std::move(sink));
    std::erase(sinks_, nullptr);
    return removed;
}

std::size_t OutputMixer::render(std::span<float> out) noexcept {
    std::unique_lock lock(sinks_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::fill(out.begin(), out.end(), 0.0f);
        return 0;
    }
    const std::size_t frames = out.size() / channels_;
    std::size_t sounded = 0;
    for (std::size_t start = 0; start < frames; start += max_block_frames) {
        const std::size_t n = std::min(max_block_frames, frames - start);
        float* block = out.data() + start * channels_;
        bool written = false;
        for (const auto& sink : sinks_) {
            std::unique_lock sink_lock(sink->mutex, std::try_to_lock);
            if (!sink_lock.owns_lock()) continue;  // its owner is busy with it: silent this block
            // The first sink writes straight into the output, so that one sink alone passes
            // through bit for bit.
            float* target = written ? sink_block_.data() : block;
            const std::size_t got = sink->render(target, n);
            if (got == 0) continue;
            // Counted from the start of `out`: 100 frames in the second block give 1124.
            sounded = std::max(sounded, start + got);
            if (!written) {
                // Later sinks add to the whole block, so what the first one left unwritten must be
                // zero.
                std::fill(block + got * channels_, block + n * channels_, 0.0f);
                written = true;
            } else {
                for (std::size_t i = 0; i < got * channels_; ++i) block[i] += sink_block_[i];
            }
        }
        if (!written) std::fill(block, block + n * channels_, 0.0f);
    }
    // Samples beyond the last whole frame: 2049 stereo samples hold 1024 frames and leave one to
    // clear.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * channels_), out.end(), 0.0f);
    return sounded;
}

}  // namespace engine::system
