#pragma once
// A change to one note of a placed motif or sub-layer.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/song/curve.hpp"

namespace song::note {

struct NoteOverride {
    // Position of the note in the placed motif or layer, from 0 in stored order.
    std::size_t index = 0;
    // The note is left out.
    bool skip = false;
    std::optional<float> pitch;
    std::optional<float> start;
    // Replaces the duration; the pitch path is laid over the new length.
    std::optional<float> duration;
    // Replaces the pitch path by a glide of this many steps.
    std::optional<float> glide;
    std::optional<float> volume;
    std::optional<std::string> text;
    // Replaces the pitch path by this curve.
    std::optional<std::vector<WavePoint>> pitch_curve;

    bool operator==(const NoteOverride&) const = default;
};

}  // namespace song::note
