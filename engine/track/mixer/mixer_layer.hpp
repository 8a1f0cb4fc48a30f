#pragma once
// One mixer slot: a layer's interleaved stereo samples with its read position and loop. The
// samples are either one pre-rendered buffer that never changes while the mixer plays, or a feed
// that a producer fills block by block ahead of the cursor (see layer_feed.hpp); either way the
// cursor moves over the same timeline of `length` samples.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/track/mixer/layer_feed.hpp"

namespace track::mixer {

struct MixerLayer {
    // `loop_start_frame` and `start_frame` are frames (not samples). A layer that starts inside a
    // later pass of its loop starts at the matching place of the loop.
    MixerLayer(std::vector<float> samples, bool looping, std::uint64_t loop_start_frame,
               std::uint64_t start_frame);
    // The same slot over a layer of `frames` frames whose samples come through `feed` (not null).
    MixerLayer(std::shared_ptr<LayerFeed> feed, std::uint64_t frames, bool looping,
               std::uint64_t loop_start_frame, std::uint64_t start_frame);

    // Moves the cursor to `frame` of the layer's timeline, wrapping into the loop when the layer
    // loops and `frame` lies past its end.
    void seek_to_frame(std::uint64_t frame);

    // Still has a frame to give (now or after wrapping).
    bool is_live() const noexcept {
        return (looping && loop_start + 1 < length) || cursor + 1 < length;
    }

    bool looping = false;
    std::size_t loop_start = 0;  // sample index (two per frame) the layer wraps to
    std::vector<float> samples;  // empty in the feed form
    std::shared_ptr<LayerFeed> feed;
    std::size_t length = 0;  // samples of the layer's timeline
    std::size_t cursor = 0;  // index of the next left sample; never beyond length
};

// Sample index of a frame; frames past what an index can address saturate (to a left sample, so
// that a wrapped cursor still starts on a frame).
std::size_t sample_index(std::uint64_t frame);

// The sample index a slot of `length` samples reads at mixer frame `frame` (from its start,
// without seeks): past the end a looping layer wraps into its loop from `loop_start`; a layer
// that does not loop stays at its end.
std::size_t wrapped_index(std::uint64_t frame, std::size_t length, bool looping,
                          std::size_t loop_start);

}  // namespace track::mixer
