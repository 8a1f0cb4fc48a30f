/*
 * Each frame lives in the slot given by its number modulo the capacity, until the frame exactly
 * one capacity later overwrites it. Writing takes two steps: fill the span from `append_space`,
 * then `commit` the frames really written, which alone moves `end_`.
 */
#include "engine/system/frame_history.hpp"

#include <algorithm>

namespace engine::system {

FrameHistory::FrameHistory(unsigned channels, std::size_t capacity)
    : channels_(channels),
      capacity_(std::max<std::size_t>(capacity, 1)),
      samples_(capacity_ * channels) {}

std::span<float> FrameHistory::append_space(std::size_t frames) {
    const std::size_t slot = static_cast<std::size_t>(end_ % capacity_);
    // Stops at the seam: with capacity 8 and `end_` at 6, a request for 5 frames gets 2.
    const std::size_t n = std::min(frames, capacity_ - slot);
    return std::span<float>(samples_.data() + slot * channels_, n * channels_);
}

void FrameHistory::commit(std::size_t frames) {
    end_ += frames;
}

const float* FrameHistory::at(std::uint64_t frame) const {
    return samples_.data() + static_cast<std::size_t>(frame % capacity_) * channels_;
}

std::size_t FrameHistory::contiguous(std::uint64_t frame, std::size_t limit) const {
    if (frame >= end_ || frame < oldest()) return 0;
    const std::size_t slot = static_cast<std::size_t>(frame % capacity_);
    const std::uint64_t held = end_ - frame;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>({limit, held, static_cast<std::uint64_t>(capacity_ - slot)}));
}

}  // namespace engine::system
