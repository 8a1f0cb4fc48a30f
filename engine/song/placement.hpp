#pragma once
// Placements inside a layer: a motif placed with a sound, or another layer placed as a whole.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/song/note_override.hpp"

namespace song::note {

// Only the notes whose index lies in from .. from + count - 1 are placed.
struct Trim {
    std::size_t from = 0;
    std::size_t count = 0;

    // Whether the note of this index is placed (no overflow near the top of the range).
    bool contains(std::size_t index) const { return index >= from && index - from < count; }

    bool operator==(const Trim&) const = default;
};

struct MotifInstance {
    // The motif placed.
    std::string name;
    // Beat at which the motif's beat 0 lands.
    float start = 0;
    // Sound of every placed note.
    std::string sound;
    // Steps added to every placed pitch.
    float transpose = 0;
    std::optional<std::string> tuning;
    // Per-note changes, in written order.
    std::vector<NoteOverride> overrides;
    std::optional<Trim> trim;

    bool operator==(const MotifInstance&) const = default;
};

struct SubtrackInstance {
    // The layer placed.
    std::string name;
    float start = 0;
    // Sound for every placed note; when absent the notes keep their own sounds.
    std::optional<std::string> sound;
    float transpose = 0;
    std::optional<std::string> tuning;
    std::vector<NoteOverride> overrides;
    std::optional<Trim> trim;

    bool operator==(const SubtrackInstance&) const = default;
};

}  // namespace song::note
