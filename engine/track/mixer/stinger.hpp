#pragma once
// Stingers: short pre-rendered sounds laid over the mix at an exact frame, at full level (under the
// master volume, not under any layer volume).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/mpsc_queue.hpp"

namespace track::mixer {

// A stinger on its way to the mixer.
struct PendingStinger {
    std::vector<float> samples;     // interleaved stereo at 44100 Hz
    std::uint64_t start_frame = 0;  // in the mixer's position frames
};

// The channel that carries stingers to a running mixer.
using StingerSender = common::MpscSender<PendingStinger>;
using StingerReceiver = common::MpscReceiver<PendingStinger>;

// A stinger inside the mixer.
struct ActiveStinger {
    std::vector<float> samples;
    std::uint64_t delay = 0;  // frames still to wait before it sounds
    std::size_t cursor = 0;   // next left sample
    // The emptied node the stinger arrived in. When the stinger is done its samples go back in and
    // the node is retired, so the audio thread frees nothing.
    common::Parcel<PendingStinger> carrier;
};

}  // namespace track::mixer
