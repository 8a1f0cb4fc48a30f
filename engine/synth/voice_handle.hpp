#pragma once
// The controls of a held voice, shared between the voice (render side) and whoever plays it: a
// release flag and pitch and gain multipliers, each a single atomic word.

#include <atomic>
#include <memory>
#include <utility>

#include "common/atomic_f32.hpp"

namespace synth {

// Held by the caller of a sustained voice; may be used from any thread. Dropping it does not
// release the voice.
class VoiceHandle {
public:
    VoiceHandle(std::shared_ptr<std::atomic<bool>> release_flag,
                std::shared_ptr<common::AtomicF32> pitch, std::shared_ptr<common::AtomicF32> gain)
        : release_flag_(std::move(release_flag)),
          pitch_(std::move(pitch)),
          gain_(std::move(gain)) {}

    // Starts the voice's release fade at its next frame.
    void release() { release_flag_->store(true, std::memory_order_relaxed); }
    // Frequency and gain multipliers, read by the voice every frame.
    void set_pitch(float multiplier) { pitch_->store(multiplier); }
    void set_gain(float multiplier) { gain_->store(multiplier); }

    const std::shared_ptr<std::atomic<bool>>& release_flag() const { return release_flag_; }
    const std::shared_ptr<common::AtomicF32>& pitch() const { return pitch_; }
    const std::shared_ptr<common::AtomicF32>& gain() const { return gain_; }

private:
    std::shared_ptr<std::atomic<bool>> release_flag_;
    std::shared_ptr<common::AtomicF32> pitch_;
    std::shared_ptr<common::AtomicF32> gain_;
};

}  // namespace synth
