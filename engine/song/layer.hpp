#pragma once
// One part of a song: its notes, motif and sub-layer placements, effect chain and mix settings.

#include <optional>
#include <string>
#include <vector>

#include "engine/song/effect.hpp"
#include "engine/song/note.hpp"
#include "engine/song/placement.hpp"
#include "engine/song/renames.hpp"

namespace song::note {

// Ties a level to a song parameter times a scale.
struct VolumeBinding {
    std::string param;
    float scale = 1;

    bool operator==(const VolumeBinding&) const = default;
};

struct Layer {
    // The layer's own name where a caller sets one; a layer read from a block leaves it empty
    // (the block's name is held by the section list).
    std::string name;
    // Kept sorted by start.
    std::vector<Note> notes;
    // Placements, in written order.
    std::vector<MotifInstance> motifs;
    std::vector<SubtrackInstance> subtracks;
    // The effect chain, in written order.
    std::vector<Effect> effects;
    // When present the layer's level follows a song parameter.
    std::optional<VolumeBinding> volume_binding;
    std::optional<std::string> tuning;
    // The content repeats every this many beats, skipping `loop_skip` beats at the start of
    // each repetition.
    std::optional<float> loop_length;
    float loop_skip = 0;
    float volume = 1;
    float pan = 0;
    // Frequency of pitch 0 in Hz.
    float root = 440;
    // Marked muted or soloed; they act only when the player honours them.
    bool mute = false;
    bool solo = false;

    // A layer with that name and every other field at its default.
    static Layer make(std::string name);

    // Applies the renames to every name the layer holds: its own name, its tuning, the sound of
    // each note, the name, sound and tuning of each placement, and each reverb preset name.
    void rename_references(const Renames& renames);

    bool operator==(const Layer&) const = default;
};

}  // namespace song::note
