/*
 * Sizes the volume and meter vectors once, at construction. Nothing here resizes them afterwards,
 * so the range checks on a slot need no lock while the mixer and the player run side by side.
 */
#include "engine/track/mixer/shared_mix.hpp"

#include "common/frame_rate.hpp"

namespace track::mixer {

SharedMix::SharedMix(std::span<const float> initial_volumes, float master_volume)
    : layer_volumes_(initial_volumes.size()),
      meters_(initial_volumes.size()),
      master_volume_(master_volume) {
    for (std::size_t i = 0; i < initial_volumes.size(); ++i)
        layer_volumes_[i].store(initial_volumes[i]);
}

Levels SharedMix::layer_levels(std::size_t slot) const noexcept {
    if (slot >= meters_.size()) return {};
    return meters_[slot].load();
}

void SharedMix::set_layer_volume(std::size_t slot, float volume) noexcept {
    if (slot < layer_volumes_.size()) layer_volumes_[slot].store(volume);
}

common::Duration SharedMix::position() const noexcept {
    // Derived from a single load of the frame counter.
    return common::from_seconds(common::frames_to_seconds(position_frames()));
}

}  // namespace track::mixer
