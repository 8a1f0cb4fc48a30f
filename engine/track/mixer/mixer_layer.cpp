#include "engine/track/mixer/mixer_layer.hpp"

#include <algorithm>
#include <limits>

namespace track::mixer {
namespace {

// Sample index of a frame; frames past what an index can address saturate (to a left sample, so
// that a wrapped cursor still starts on a frame).
std::size_t sample_index(std::uint64_t frame) {
    constexpr std::size_t max_frame = std::numeric_limits<std::size_t>::max() / 2;
    return frame > max_frame ? max_frame * 2 : static_cast<std::size_t>(frame) * 2;
}

}  // namespace

MixerLayer::MixerLayer(std::vector<float> samples_, bool looping_, std::uint64_t loop_start_frame,
                       std::uint64_t start_frame)
    : looping(looping_), samples(std::move(samples_)) {
    const std::size_t length = samples.size();
    const std::size_t loop_index = sample_index(loop_start_frame);
    if (looping) loop_start = std::min(length, loop_index);
    std::size_t r = sample_index(start_frame);
    if (looping && loop_index < length && r >= length)
        r = loop_start + (r - length) % (length - loop_start);
    cursor = std::min(length, r);
}

void MixerLayer::seek_to_frame(std::uint64_t frame) {
    const std::size_t length = samples.size();
    std::size_t r = sample_index(frame);
    if (looping && r >= length && loop_start < length)
        r = loop_start + (r - length) % (length - loop_start);
    cursor = std::min(length, r);
}

}  // namespace track::mixer
