/*
 * Turns frame positions into cursors over a slot's interleaved stereo samples. Both constructors
 * and seek_to_frame go through wrapped_index, so a slot built at a frame and one moved there later
 * get the same cursor.
 */
#include "engine/track/mixer/mixer_layer.hpp"

#include <algorithm>
#include <limits>

namespace track::mixer {

std::size_t sample_index(std::uint64_t frame) {
    constexpr std::size_t max_frame = std::numeric_limits<std::size_t>::max() / 2;
    // Doubling a larger frame would overflow, so it saturates at an even index.
    return frame > max_frame ? max_frame * 2 : static_cast<std::size_t>(frame) * 2;
}

std::size_t wrapped_index(std::uint64_t frame, std::size_t length, bool looping,
                          std::size_t loop_start) {
    std::size_t r = sample_index(frame);
    // With length 10 and loop_start 4, frame 6 gives r = 12 and wraps to 4 + 2 % 6 = 6, which is
    // frame 3. The loop_start < length test also keeps the modulo from dividing by zero.
    if (looping && r >= length && loop_start < length)
        r = loop_start + (r - length) % (length - loop_start);
    return std::min(length, r);
}

MixerLayer::MixerLayer(std::vector<float> samples_, bool looping_, std::uint64_t loop_start_frame,
                       std::uint64_t start_frame)
    : looping(looping_), samples(std::move(samples_)), length(samples.size()) {
    // Must be set before the cursor, whose wrap reads it.
    if (looping) loop_start = std::min(length, sample_index(loop_start_frame));
    cursor = wrapped_index(start_frame, length, looping, loop_start);
}

MixerLayer::MixerLayer(std::shared_ptr<LayerFeed> feed_, std::uint64_t frames, bool looping_,
                       std::uint64_t loop_start_frame, std::uint64_t start_frame)
    : looping(looping_), feed(std::move(feed_)), length(sample_index(frames)) {
    if (looping) loop_start = std::min(length, sample_index(loop_start_frame));
    cursor = wrapped_index(start_frame, length, looping, loop_start);
}

void MixerLayer::seek_to_frame(std::uint64_t frame) {
    cursor = wrapped_index(frame, length, looping, loop_start);
}

}  // namespace track::mixer
