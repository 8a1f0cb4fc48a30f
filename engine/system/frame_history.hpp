#pragma once
// The most recent frames of a stream, kept in a ring and addressed by their frame number from
// the stream's start (or the last `clear`). A source in a sink reads every frame through it, so
// that frames already pulled can be played again and the frames before a position can be
// replayed to a converter. Allocates only when made; not thread-safe.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine::system {

class FrameHistory {
public:
    // Room for `capacity` frames of `channels` interleaved samples.
    FrameHistory(unsigned channels, std::size_t capacity);

    unsigned channels() const { return channels_; }
    std::size_t capacity() const { return capacity_; }

    // Number of the frame that `append` writes next: how many frames the stream has had.
    std::uint64_t end() const { return end_; }
    // The oldest frame still held (0 until the ring has wrapped).
    std::uint64_t oldest() const { return end_ > capacity_ ? end_ - capacity_ : 0; }

    // Space for up to `frames` frames after the newest, contiguous in memory (possibly fewer, at
    // the ring's seam, but at least one when `frames` > 0); `commit` makes them part of the
    // history, overwriting the oldest.
    std::span<float> append_space(std::size_t frames);
    void commit(std::size_t frames);

    // Frame `frame` (oldest() <= frame < end()) and how many frames from it lie contiguously in
    // memory, up to `limit`.
    const float* at(std::uint64_t frame) const;
    std::size_t contiguous(std::uint64_t frame, std::size_t limit) const;

    // Forgets every frame; numbering starts again at 0.
    void clear() { end_ = 0; }

private:
    unsigned channels_;
    std::size_t capacity_;
    std::vector<float> samples_;
    std::uint64_t end_ = 0;
};

}  // namespace engine::system
