#pragma once
// One mixer slot: a layer's pre-rendered interleaved stereo buffer with its read position and
// loop. The buffer never changes while the mixer plays; only the cursor moves.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace track::mixer {

struct MixerLayer {
    // `loop_start_frame` and `start_frame` are frames (not samples). A layer that starts inside a
    // later pass of its loop starts at the matching place of the loop.
    MixerLayer(std::vector<float> samples, bool looping, std::uint64_t loop_start_frame,
               std::uint64_t start_frame);

    // Moves the cursor to `frame` of the layer's timeline, wrapping into the loop when the layer
    // loops and `frame` lies past its end.
    void seek_to_frame(std::uint64_t frame);

    // Still has a frame to give (now or after wrapping).
    bool is_live() const noexcept {
        return (looping && loop_start + 1 < samples.size()) || cursor + 1 < samples.size();
    }

    bool looping = false;
    std::size_t loop_start = 0;  // sample index (two per frame) the layer wraps to
    std::vector<float> samples;
    std::size_t cursor = 0;  // index of the next left sample; never beyond samples.size()
};

}  // namespace track::mixer
