/*
 * Renders a sink's queue into a block: sources first, then the pause and start fades, then the
 * volume, and last the tail of an earlier fade-out. Fades and tails exist only on real-time
 * outputs; offline ones go from the sources straight to the volume. The audio thread calls render
 * and the window thread fade_out_for_change, both with the mutex held, because they advance the
 * same sources and share the fade level, applied speed and tail. All fade progress is kept in
 * members, so a fade may span several blocks.
 */
#include "engine/system/sink_state.hpp"

#include <algorithm>

#include "engine/system/output_mixer.hpp"

namespace engine::system {

// At 48000 Hz a fade is 240 frames; the lower bound of 1 keeps rates under 200 from giving a
// zero-length fade and a division by zero. `fade_frames` must stay declared before the two
// buffers, which are sized from it.
SinkState::SinkState(unsigned rate, unsigned channels, bool is_real_time,
                     std::shared_ptr<const RateConverterFactory> rate_converters)
    : device_rate(rate),
      device_channels(channels),
      real_time(is_real_time),
      converters(std::move(rate_converters)),
      fade_frames(std::clamp<std::size_t>(rate / 200, 1, OutputMixer::max_block_frames)),
      tail_(is_real_time ? fade_frames * channels : 0),
      carried_(is_real_time ? fade_frames * channels : 0) {}

std::size_t SinkState::render_sources(float* out, std::size_t frames, float rate) {
    std::size_t produced = 0;
    // Runs on into the next source within the block, so no gap opens between them: if 512 frames
    // are asked and the first source ends after 200, the next one starts at frame 200.
    while (produced < frames && current < queue.size()) {
        QueuedSource& source = *queue[current];
        produced += source.render(out + produced * device_channels, frames - produced, rate);
        if (source.finished()) {
            // The finished source stays in the queue, because destroying it is left to the window
            // thread.
            ++current;
            unfinished.fetch_sub(1, std::memory_order_relaxed);
            position_ns.store(0, std::memory_order_relaxed);
        } else {
            position_ns.store(source.position().count(), std::memory_order_relaxed);
        }
    }
    return produced;
}

std::size_t SinkState::render_faded(float* out, std::size_t frames, float rate, bool hold) {
    if (!started_) {
        // A sink's first sound fades in too: it may replace another one fading out.
        started_ = true;
        applied_speed_ = rate;
        fade_level_ = 0;
    }
    // A speed of 0 holds like a pause, and the fade-out plays on at the last running speed; from
    // one running speed to another the sources glide on their own.
    if (!hold) applied_speed_ = rate;
    std::size_t produced = 0;
    while (produced < frames) {
        if (hold && fade_level_ == 0) break;  // silent: the sources stay where they are
        float* const at = out + produced * device_channels;
        if (!hold && fade_level_ == fade_frames) {
            produced += render_sources(at, frames - produced, applied_speed_);
            break;
        }
        // The frames left until silence or full level. With 240 fade frames, a pause at full level
        // in a 512-frame block plays 240 frames with gains 239/240 down to 0, then stops. Resuming
        // at level 100 needs only 140 more frames, so a reversed fade does not jump.
        const std::size_t ramp = hold ? fade_level_ : fade_frames - fade_level_;
        const std::size_t want = std::min(ramp, frames - produced);
        const std::size_t got = render_sources(at, want, applied_speed_);
        const auto whole = static_cast<float>(fade_frames);
        for (std::size_t f = 0; f < got; ++f) {
            fade_level_ = hold ? fade_level_ - 1 : fade_level_ + 1;
            const float gain = static_cast<float>(fade_level_) / whole;
            for (unsigned c = 0; c < device_channels; ++c) at[f * device_channels + c] *= gain;
        }
        produced += got;
        if (got < want) break;  // the sources have ended
    }
    return produced;
}

std::size_t SinkState::add_tail(float* out, std::size_t produced, std::size_t frames) {
    const std::size_t left = tail_left_.load(std::memory_order_relaxed);
    if (left == 0) return produced;
    const std::size_t n = std::min(left, frames);
    // Frames past `produced` were never written, so they are cleared before the tail is added.
    // After a stop, with 240 tail frames left and a block of 100, this returns 100 and leaves 140.
    if (produced < n) std::fill(out + produced * device_channels, out + n * device_channels, 0.0f);
    const float* tail = tail_.data() + tail_start_ * device_channels;
    for (std::size_t i = 0; i < n * device_channels; ++i) out[i] += tail[i];
    tail_start_ += n;
    tail_left_.store(left - n, std::memory_order_relaxed);
    return std::max(produced, n);
}

std::size_t SinkState::render(float* out, std::size_t frames) {
    const bool held = paused.load(std::memory_order_relaxed);
    const float rate = speed.load(std::memory_order_relaxed);
    // A speed of 0 (or less) is a stopped tape: silent, and the position holds.
    const bool hold = held || !(rate > 0.0f);

    std::size_t produced = 0;
    if (real_time) {
        produced = render_faded(out, frames, rate, hold);
    } else if (!hold) {
        produced = render_sources(out, frames, rate);
    }

    if (produced > 0) {
        // A volume change glides over one block instead of stepping (a step clicks).
        const float target = volume.load(std::memory_order_relaxed);
        // The first block takes the volume as it is; there is no earlier level to glide from.
        if (!volume_started_) {
            applied_volume_ = target;
            volume_started_ = true;
        }
        const std::size_t samples = produced * device_channels;
        if (applied_volume_ != target) {
            // The glide covers the frames produced, not those asked for, and f + 1 makes the last
            // one land on the target: from 1.0 to 0.5 over 100 frames the gains run from 0.995 to
            // 0.5.
            const float step = (target - applied_volume_) / static_cast<float>(produced);
            for (std::size_t f = 0; f < produced; ++f) {
                const float gain = applied_volume_ + step * static_cast<float>(f + 1);
                for (unsigned c = 0; c < device_channels; ++c) out[f * device_channels + c] *= gain;
            }
            applied_volume_ = target;
        } else if (target != 1.0f) {
            for (std::size_t i = 0; i < samples; ++i) out[i] *= target;
        }
    }
    // Added after the volume, since the tail already carries the volume that applied when it was
    // made.
    return add_tail(out, produced, frames);
}

void SinkState::fade_out_for_change() {
    if (!real_time) return;
    // What is left of an earlier fade-out goes on under the new one.
    const std::size_t carried = tail_left_.load(std::memory_order_relaxed);
    // Saved first, because the new fade-out is rendered into tail_ itself.
    std::copy_n(tail_.begin() + static_cast<std::ptrdiff_t>(tail_start_ * device_channels),
                carried * device_channels, carried_.begin());

    std::size_t made = 0;
    // A sink that is silent, or has not rendered yet, has nothing to fade; only the carried tail
    // then goes on.
    if (started_ && fade_level_ > 0 && applied_speed_ > 0.0f) {
        made = render_sources(tail_.data(), fade_frames, applied_speed_);
        const auto whole = static_cast<float>(fade_frames);
        const float level = static_cast<float>(fade_level_) / whole * applied_volume_;
        for (std::size_t f = 0; f < made; ++f) {
            // Starts just below the level last heard and ends at exactly 0. At half fade level and
            // volume 0.5, with 240 fade frames, the first gain is 0.25 * 239/240.
            const float gain = level * static_cast<float>(fade_frames - 1 - f) / whole;
            for (unsigned c = 0; c < device_channels; ++c) tail_[f * device_channels + c] *= gain;
        }
        // What follows the change fades in.
        fade_level_ = 0;
    }
    const std::size_t length = std::max(made, carried);
    // Clears the stretch the new fade-out did not reach, so that adding the carried frames does
    // not mix in old samples: with 60 made and 100 carried, frames 60 to 99 are zeroed.
    std::fill(tail_.begin() + static_cast<std::ptrdiff_t>(made * device_channels),
              tail_.begin() + static_cast<std::ptrdiff_t>(length * device_channels), 0.0f);
    for (std::size_t i = 0; i < carried * device_channels; ++i) tail_[i] += carried_[i];
    tail_start_ = 0;
    tail_left_.store(length, std::memory_order_relaxed);
}

}  // namespace engine::system
