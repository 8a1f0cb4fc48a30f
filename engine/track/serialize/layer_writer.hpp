#pragma once
// The canonical body of a layer block: one line of directives, the notes sorted by start, then
// the motif and sub-layer placements with their indented overrides and trims.

#include <string>

#include "engine/song/layer.hpp"
#include "engine/song/note_override.hpp"
#include "engine/song/placement.hpp"

namespace track::serialize {

// Appends the layer's body lines, each ending in LF.
void serialize_layer(const song::note::Layer& layer, std::string& out);

// The layer's directives joined by single spaces (volume, pan, mute, solo, loop, tuning, root,
// effects), defaults left out; empty when every value is a default.
std::string layer_directives(const song::note::Layer& layer);

// "motif name start sound [transpose t] [tuning name]".
std::string format_motif_instance(const song::note::MotifInstance& instance);
// "subtrack name start [sound] [transpose t] [tuning name]".
std::string format_subtrack_instance(const song::note::SubtrackInstance& instance);
// "note index [skip] [pitch p] [start s] [duration d] [glide g] [volume v] [text "..."]
// [pitch-curve points]".
std::string format_note_override(const song::note::NoteOverride& change);

}  // namespace track::serialize
