#pragma once
// A 32-bit float kept in one atomic word. Only whole loads and stores are offered: the state shared
// with the audio thread is never updated by read-modify-write, so neither side ever retries or
// waits.

#include <atomic>
#include <bit>
#include <cstdint>

namespace common {

class AtomicF32 {
public:
    AtomicF32() = default;
    explicit AtomicF32(float value) : bits_(std::bit_cast<std::uint32_t>(value)) {}

    float load() const noexcept {
        return std::bit_cast<float>(bits_.load(std::memory_order_relaxed));
    }
    void store(float value) noexcept {
        bits_.store(std::bit_cast<std::uint32_t>(value), std::memory_order_relaxed);
    }

private:
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
    std::atomic<std::uint32_t> bits_{0};
};

}  // namespace common
