/*
 * Passes samples between two threads by means of two running counters, whose difference is the
 * fill level and whose masked value is a place in the buffer. Each side copies first and then
 * stores its own counter with release, so the other side's acquire load finds the samples, or the
 * freed slots, complete.
 */
#include "engine/system/sample_ring.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace engine::system {

// The power of two lets a mask replace the modulo: a request for 5 gives capacity 8 and mask 7.
SampleRing::SampleRing(std::size_t min_capacity)
    : buffer_(std::bit_ceil(std::max<std::size_t>(min_capacity, 2))), mask_(buffer_.size() - 1) {}

std::size_t SampleRing::readable() const {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

std::size_t SampleRing::writable() const {
    return capacity() - readable();
}

std::size_t SampleRing::write(const float* data, std::size_t count) {
    const std::size_t w = written_.load(std::memory_order_relaxed);
    const std::size_t r = read_.load(std::memory_order_acquire);
    count = std::min(count, capacity() - (w - r));
    const std::size_t at = w & mask_;
    // The copy splits at the buffer's end: with capacity 8, w = 14 and r = 9, three samples fit,
    // two in slots 6 and 7 and one in slot 0.
    const std::size_t first = std::min(count, capacity() - at);
    std::memcpy(buffer_.data() + at, data, first * sizeof(float));
    std::memcpy(buffer_.data(), data + first, (count - first) * sizeof(float));
    written_.store(w + count, std::memory_order_release);
    return count;
}

std::size_t SampleRing::read(float* data, std::size_t count) {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    const std::size_t w = written_.load(std::memory_order_acquire);
    count = std::min(count, w - r);
    const std::size_t at = r & mask_;
    const std::size_t first = std::min(count, capacity() - at);
    std::memcpy(data, buffer_.data() + at, first * sizeof(float));
    std::memcpy(data + first, buffer_.data(), (count - first) * sizeof(float));
    read_.store(r + count, std::memory_order_release);
    return count;
}

void SampleRing::clear() {
    written_.store(0, std::memory_order_release);
    read_.store(0, std::memory_order_release);
}

}  // namespace engine::system
