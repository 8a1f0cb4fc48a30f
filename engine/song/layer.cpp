/*
 * Creates named layers and applies a rename map to the names a layer holds. Each name is looked up
 * once and chains are not followed: with a to b and b to c, "a" becomes "b", and a second call
 * would turn it into "c".
 */
#include "engine/song/layer.hpp"

#include <utility>

namespace song::note {

namespace {

void rename_optional(std::optional<std::string>& name, const Renames& renames) {
    if (name) rename(*name, renames);
}

}  // namespace

Layer Layer::make(std::string name) {
    Layer layer;
    layer.name = std::move(name);
    return layer;
}

void Layer::rename_references(const Renames& renames) {
    rename(name, renames);
    rename_optional(tuning, renames);
    for (Note& note : notes) rename(note.sound, renames);
    for (MotifInstance& motif : motifs) {
        rename(motif.name, renames);
        rename(motif.sound, renames);
        rename_optional(motif.tuning, renames);
    }
    for (SubtrackInstance& subtrack : subtracks) {
        rename(subtrack.name, renames);
        rename_optional(subtrack.sound, renames);
        rename_optional(subtrack.tuning, renames);
    }
    // Other effect stages are passed over, so the song parameter named by a LowpassParam keeps its
    // name.
    for (Effect& stage : effects)
        if (auto* preset = std::get_if<effect::PresetReverb>(&stage)) rename(preset->name, renames);
}

}  // namespace song::note
