#pragma once
// The state a mixer shares with the song player: target volumes and the master volume in, levels
// and the play position out. Every field is one atomic word that is only loaded or stored, so
// neither side locks or waits. Held through a std::shared_ptr by both.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/atomic_f32.hpp"
#include "common/duration.hpp"
#include "engine/track/mixer/meter.hpp"

namespace track::mixer {

class SharedMix {
public:
    // One target volume and one zero meter per initial volume; position 0; no follower expected.
    SharedMix(std::span<const float> initial_volumes, float master_volume);
    SharedMix(const SharedMix&) = delete;
    SharedMix& operator=(const SharedMix&) = delete;

    static std::shared_ptr<SharedMix> create(std::span<const float> initial_volumes,
                                             float master_volume) {
        return std::make_shared<SharedMix>(initial_volumes, master_volume);
    }

    std::size_t slot_count() const noexcept { return layer_volumes_.size(); }
    std::size_t meter_count() const noexcept { return meters_.size(); }

    // Levels of a slot's last metering window; zero for a slot out of range.
    Levels layer_levels(std::size_t slot) const noexcept;
    Levels master_levels() const noexcept { return master_meter_.load(); }

    // Target volume of a slot; 1.0 for a slot out of range. (Read per slot and frame: inline.)
    float layer_volume(std::size_t slot) const noexcept {
        return slot < layer_volumes_.size() ? layer_volumes_[slot].load() : 1.0f;
    }
    // Ignored for a slot out of range.
    void set_layer_volume(std::size_t slot, float volume) noexcept;

    float master_volume() const noexcept { return master_volume_.load(); }
    void set_master_volume(float volume) noexcept { master_volume_.store(volume); }

    bool expects_follower() const noexcept {
        return expects_follower_.load(std::memory_order_relaxed);
    }
    void set_expects_follower(bool flag) noexcept {
        expects_follower_.store(flag, std::memory_order_relaxed);
    }

    // Frames the mixer has produced (its song position), and the same as a duration.
    std::uint64_t position_frames() const noexcept {
        return position_frames_.load(std::memory_order_relaxed);
    }
    common::Duration position() const noexcept;

    // Requests the mixer met with a fed slot's block missing (and answered with silence).
    std::uint64_t starved_count() const noexcept {
        return starved_.load(std::memory_order_relaxed);
    }
    void note_starved() noexcept { starved_.fetch_add(1, std::memory_order_relaxed); }

    // Written by the mixer only.
    void set_position_frames(std::uint64_t frames) noexcept {
        position_frames_.store(frames, std::memory_order_relaxed);
    }
    void publish_layer_levels(std::size_t slot, Levels levels) noexcept {
        if (slot < meters_.size()) meters_[slot].store(levels);
    }
    void publish_master_levels(Levels levels) noexcept { master_meter_.store(levels); }

private:
    std::vector<common::AtomicF32> layer_volumes_;
    std::vector<Meter> meters_;
    Meter master_meter_;
    std::atomic<std::uint64_t> position_frames_{0};
    common::AtomicF32 master_volume_;
    std::atomic<bool> expects_follower_{false};
    std::atomic<std::uint64_t> starved_{0};

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace track::mixer
