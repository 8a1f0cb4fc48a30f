#pragma once
// A mixer slot's samples arriving block by block: a single-producer single-consumer ring of
// published blocks. A producer on a worker thread renders the layer ahead of the play position in
// the order the slot will read it and publishes each block with a release store; the mixer (the
// consumer, on the audio thread) finds the block holding its cursor, reads it, and releases blocks
// it has passed by advancing its read index. The consumer only loads, stores and reads: the
// sample storage a block points at belongs to the producer, which takes it back once the read
// index has passed the block. The consumer never allocates, frees, locks or waits, except that a
// feed read by a caller faster than real time may wait for its producer (`wait_for`).
//
// Seeks. The consumer asks for a new place with `request_seek`, which bumps the feed's epoch; it
// then skips every block of an older epoch, and the producer, seeing the new epoch, starts over
// from the asked position.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace track::mixer {

// One published block: `frames` frames of the layer's own timeline from `first`, interleaved
// stereo, or all silent when `samples` is null.
struct FeedBlock {
    std::uint64_t first = 0;
    std::uint32_t frames = 0;
    std::uint32_t epoch = 0;
    const float* samples = nullptr;
};

class LayerFeed {
public:
    // Blocks the ring holds at most.
    static constexpr std::size_t capacity = 64;

    // A feed whose reading starts at mixer frame `start_position`, epoch 0.
    explicit LayerFeed(std::uint64_t start_position) : seek_position_(start_position) {}
    LayerFeed(const LayerFeed&) = delete;
    LayerFeed& operator=(const LayerFeed&) = delete;

    // What the consumer finds at a layer frame.
    struct Reading {
        // Samples from the frame on (null: silence), valid for `frames` frames; `frames` 0 when
        // the block is not published yet.
        const float* samples = nullptr;
        std::uint64_t frames = 0;
    };

    // Consumer: the samples of the current epoch at layer frame `frame`, releasing the blocks
    // before it (and those of older epochs). A feed whose producer gave up reads as silence.
    Reading read(std::uint64_t frame) noexcept;
    // Consumer: asks the producer to start over at mixer frame `position`; blocks already
    // published are skipped from now on.
    void request_seek(std::uint64_t position) noexcept;
    // Consumer, for a caller faster than real time: waits until the producer publishes another
    // block or gives up (a short timed wait; the producer is woken through the wake hook first).
    void wait_for_block() noexcept;

    // Producer: blocks published and not released yet (the ring is full at `capacity`).
    std::uint64_t written() const noexcept { return write_.load(std::memory_order_relaxed); }
    std::uint64_t released() const noexcept { return read_.load(std::memory_order_acquire); }
    // Producer: publishes a block into the slot `written() % capacity`; the ring must not be full.
    void publish(const FeedBlock& block) noexcept;
    // Producer: the last seek asked for (epoch, then mixer position).
    std::uint32_t requested_epoch() const noexcept {
        return epoch_request_.load(std::memory_order_acquire);
    }
    std::uint64_t requested_position() const noexcept {
        return seek_position_.load(std::memory_order_relaxed);
    }
    // Producer: no more blocks will come; the consumer reads silence for what it lacks.
    void give_up() noexcept;
    bool given_up() const noexcept { return given_up_.load(std::memory_order_acquire); }
    // Producer: gives up because the layer could not be rendered (out of memory), which the
    // player reports; the consumer reads silence as after `give_up`.
    void fail() noexcept;
    bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }

    // The consumer is done with the feed for good (its last reading handle is gone): after this
    // the producer may free every block's storage.
    void close() noexcept { closed_.store(true, std::memory_order_release); }
    bool closed() const noexcept { return closed_.load(std::memory_order_acquire); }

    // Set once before the feed is shared: called by a waiting consumer to wake its producer.
    void set_wake(void (*wake)(void*), void* context) noexcept {
        wake_ = wake;
        wake_context_ = context;
    }

private:
    std::array<FeedBlock, capacity> slots_{};
    // The consumer's own copy of its read index and epoch.
    std::uint64_t reader_ = 0;
    std::uint32_t epoch_ = 0;
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint32_t> epoch_request_{0};
    std::atomic<std::uint64_t> seek_position_{0};
    std::atomic<bool> given_up_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> closed_{false};
    void (*wake_)(void*) = nullptr;
    void* wake_context_ = nullptr;

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

}  // namespace track::mixer
