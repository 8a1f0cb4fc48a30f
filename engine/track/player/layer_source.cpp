/*
 * Passes lookups on to the wrapped bank and hands back its pointers unchanged, while `note` copies
 * what was found into a list that `take` later moves out. `LayerStream::create` plans a layer and
 * prepares its effects through one such bank, so the list covers both and becomes part of the
 * stream's source.
 */
#include "engine/track/player/layer_source.hpp"

#include <algorithm>

namespace track::player {

template <class T>
const T* RecordingBank::note(LayerSource::Kind kind, std::string_view name, const T* found) const {
    // Planning asks for the same sound once per note: one entry each is enough.
    const bool seen = std::ranges::any_of(lookups_, [&](const LayerSource::Lookup& lookup) {
        return lookup.kind == kind && lookup.name == name;
    });
    if (!seen) {
        LayerSource::Lookup lookup{kind, std::string(name), {}};
        // The copy lets the record be compared after the bank is gone. A miss stays monostate, so
        // a reload that adds an item of that name makes the sources differ.
        if (found != nullptr) lookup.found = *found;
        lookups_.push_back(std::move(lookup));
    }
    return found;
}

const song::sound::Sound* RecordingBank::sound(std::string_view name) const {
    return note(LayerSource::Kind::Sound, name, bank_.sound(name));
}

const std::vector<song::WavePoint>* RecordingBank::wave(std::string_view name) const {
    return note(LayerSource::Kind::Wave, name, bank_.wave(name));
}

const song::note::Layer* RecordingBank::layer(std::string_view name) const {
    return note(LayerSource::Kind::Layer, name, bank_.layer(name));
}

const std::vector<song::note::Note>* RecordingBank::motif(std::string_view name) const {
    return note(LayerSource::Kind::Motif, name, bank_.motif(name));
}

const song::Tuning* RecordingBank::tuning(std::string_view name) const {
    return note(LayerSource::Kind::Tuning, name, bank_.tuning(name));
}

const multisong::ReverbPreset* RecordingBank::reverb_preset(std::string_view name) const {
    return note(LayerSource::Kind::ReverbPreset, name, bank_.reverb_preset(name));
}

}  // namespace track::player
