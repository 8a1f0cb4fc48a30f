#pragma once
// The sound bank of one loaded document: lookups in its section lists, first item of a name wins.

#include "engine/track/multisong/track_sections.hpp"
#include "engine/track/player/sound_bank.hpp"

namespace track::player {

class DocumentBank final : public SoundBank {
public:
    // The sections must outlive the bank.
    explicit DocumentBank(const multisong::TrackSections& sections) : sections_(sections) {}

    const song::sound::Sound* sound(std::string_view name) const override;
    const std::vector<song::WavePoint>* wave(std::string_view name) const override;
    const song::note::Layer* layer(std::string_view name) const override;
    const std::vector<song::note::Note>* motif(std::string_view name) const override;
    const song::Tuning* tuning(std::string_view name) const override;
    const multisong::ReverbPreset* reverb_preset(std::string_view name) const override;

    const multisong::TrackSections& sections() const { return sections_; }

private:
    const multisong::TrackSections& sections_;
};

}  // namespace track::player
