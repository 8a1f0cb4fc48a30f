/*
 * Passes rendered blocks from one producer to one consumer without locks. The producer fills a
 * slot before advancing write_ with a release store, and the consumer's acquire load of write_
 * makes the slot's contents visible to it. Advancing read_ hands passed blocks back.
 */
#include "engine/track/mixer/layer_feed.hpp"

#include <chrono>
#include <thread>

namespace track::mixer {

LayerFeed::Reading LayerFeed::read(std::uint64_t frame) noexcept {
    for (;;) {
        const std::uint64_t written = write_.load(std::memory_order_acquire);
        if (reader_ == written) {
            if (given_up_.load(std::memory_order_acquire)) return {nullptr, UINT64_MAX};
            return {};
        }
        const FeedBlock& block = slots_[reader_ % capacity];
        // Testing `first` before subtracting keeps the unsigned difference from wrapping. A block
        // of 256 frames from 1000 serves frame 1100 with 156 frames, starting at float 200.
        if (block.epoch == epoch_ && block.first <= frame && frame - block.first < block.frames) {
            const std::uint64_t offset = frame - block.first;
            return {block.samples ? block.samples + 2 * offset : nullptr, block.frames - offset};
        }
        // Passed, or of a seek since overtaken: the producer may take its storage back.
        ++reader_;
        read_.store(reader_, std::memory_order_release);
    }
}

void LayerFeed::request_seek(std::uint64_t position) noexcept {
    ++epoch_;
    seek_position_.store(position, std::memory_order_relaxed);
    // The position is stored first, so a producer that loads this epoch with acquire then reads a
    // position at least as new.
    epoch_request_.store(epoch_, std::memory_order_release);
}

void LayerFeed::wait_for_block() noexcept {
    if (wake_ != nullptr) wake_(wake_context_);
    const std::uint64_t seen = write_.load(std::memory_order_acquire);
    // The wait is bounded: after 2000 sleeps of at least 50 microseconds it returns even without a
    // new block.
    for (int spin = 0; spin < 2000; ++spin) {
        if (write_.load(std::memory_order_acquire) != seen || given_up()) return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void LayerFeed::publish(const FeedBlock& block) noexcept {
    const std::uint64_t at = write_.load(std::memory_order_relaxed);
    slots_[at % capacity] = block;
    write_.store(at + 1, std::memory_order_release);
}

void LayerFeed::give_up() noexcept {
    given_up_.store(true, std::memory_order_release);
}

void LayerFeed::fail() noexcept {
    failed_.store(true, std::memory_order_release);
    give_up();
}

}  // namespace track::mixer
