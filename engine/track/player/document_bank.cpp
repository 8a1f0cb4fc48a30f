/*
 * Serves the player's lookups by passing each name to the matching resolver over the sections the
 * bank refers to. Nothing is cached, so each call searches again, and an unknown name gives null.
 */
#include "engine/track/player/document_bank.hpp"

namespace track::player {

const song::sound::Sound* DocumentBank::sound(std::string_view name) const {
    return multisong::resolve_sound(sections_, name);
}

const std::vector<song::WavePoint>* DocumentBank::wave(std::string_view name) const {
    const multisong::Wave* wave = multisong::resolve_wave(sections_, name);
    // The null test has to come before the member is reached. The pointer leads into the
    // document's own item, so it must not outlive that item.
    return wave != nullptr ? &wave->points : nullptr;
}

const song::note::Layer* DocumentBank::layer(std::string_view name) const {
    return multisong::resolve_layer(sections_, name);
}

const std::vector<song::note::Note>* DocumentBank::motif(std::string_view name) const {
    const multisong::Motif* motif = multisong::resolve_motif(sections_, name);
    return motif != nullptr ? &motif->notes : nullptr;
}

const song::Tuning* DocumentBank::tuning(std::string_view name) const {
    return multisong::resolve_tuning(sections_, name);
}

const multisong::ReverbPreset* DocumentBank::reverb_preset(std::string_view name) const {
    return multisong::resolve_reverb_preset(sections_, name);
}

}  // namespace track::player
