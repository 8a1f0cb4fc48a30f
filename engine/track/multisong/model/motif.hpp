#pragma once
// A reusable phrase of notes placed into layers with a sound.

#include <vector>

#include "engine/song/note.hpp"

namespace track::multisong {

struct Motif {
    // In written order (not sorted); each note's sound is empty, the placement names it.
    std::vector<song::note::Note> notes;

    bool operator==(const Motif&) const = default;
};

}  // namespace track::multisong
