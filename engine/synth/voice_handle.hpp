#pragma once
// The controls of a held voice, shared between the voice (render side) and whoever plays it: a
// release flag and pitch and gain multipliers, each a single atomic word.

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>

namespace synth {

// A 32-bit float stored and loaded as one atomic word.
class AtomicFloat {
public:
    explicit AtomicFloat(float value) : bits_(std::bit_cast<std::uint32_t>(value)) {}

    float load() const noexcept {
        return std::bit_cast<float>(bits_.load(std::memory_order_relaxed));
    }
    void store(float value) noexcept {
        bits_.store(std::bit_cast<std::uint32_t>(value), std::memory_order_relaxed);
    }

private:
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
    std::atomic<std::uint32_t> bits_;
};

// Held by the caller of a sustained voice; may be used from any thread. Dropping it does not
// release the voice.
class VoiceHandle {
public:
    VoiceHandle(std::shared_ptr<std::atomic<bool>> release_flag, std::shared_ptr<AtomicFloat> pitch,
                std::shared_ptr<AtomicFloat> gain)
        : release_flag_(std::move(release_flag)),
          pitch_(std::move(pitch)),
          gain_(std::move(gain)) {}

    // Starts the voice's release fade at its next frame.
    void release() { release_flag_->store(true, std::memory_order_relaxed); }
    // Frequency and gain multipliers, read by the voice every frame.
    void set_pitch(float multiplier) { pitch_->store(multiplier); }
    void set_gain(float multiplier) { gain_->store(multiplier); }

    const std::shared_ptr<std::atomic<bool>>& release_flag() const { return release_flag_; }
    const std::shared_ptr<AtomicFloat>& pitch() const { return pitch_; }
    const std::shared_ptr<AtomicFloat>& gain() const { return gain_; }

private:
    std::shared_ptr<std::atomic<bool>> release_flag_;
    std::shared_ptr<AtomicFloat> pitch_;
    std::shared_ptr<AtomicFloat> gain_;
};

}  // namespace synth
