#pragma once
// A listener on a mixer's layers, for offline use (writing each layer to a file of its own): the
// mixer hands it every slot's samples as it reads them, before the slot's volume, on the thread
// that pulls the mixer. Real-time mixers have none.

#include <cstddef>
#include <span>

namespace track::mixer {

class SharedMix;

class LayerTap {
public:
    virtual ~LayerTap() = default;
    // A run of `frames` frames of the mixer whose shared state is `mix` begins; each slot's
    // samples of the run follow, slot after slot in slot order. Stingers and the master stage
    // are not tapped.
    virtual void run(const SharedMix& mix, std::size_t frames) = 0;
    // The next part of `slot`'s interleaved stereo samples in this run (a slot's parts come in
    // order and add up to the run's frames; silence where the layer has ended).
    virtual void slot_samples(std::size_t slot, std::span<const float> samples) = 0;
};

}  // namespace track::mixer
