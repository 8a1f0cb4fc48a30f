#pragma once
// A lock-free ring of samples between one producer thread and one consumer thread.

#include <atomic>
#include <cstddef>
#include <vector>

namespace engine::system {

class SampleRing {
public:
    // Capacity is rounded up to a power of two.
    explicit SampleRing(std::size_t min_capacity);

    std::size_t capacity() const { return buffer_.size(); }
    std::size_t readable() const;
    std::size_t writable() const;

    // Producer: writes up to `count` samples; returns how many fitted.
    std::size_t write(const float* data, std::size_t count);
    // Consumer: reads up to `count` samples; returns how many there were.
    std::size_t read(float* data, std::size_t count);
    // Empties the ring; only while neither side runs.
    void clear();

private:
    std::vector<float> buffer_;
    std::size_t mask_;
    alignas(64) std::atomic<std::size_t> written_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
};

}  // namespace engine::system
