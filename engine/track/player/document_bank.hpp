#pragma once
// The sound bank of one loaded document: lookups in its section lists, first item of a name wins,
// and the sample loader the document's sample files are loaded with.

#include "engine/track/multisong/track_sections.hpp"
#include "engine/track/player/sound_bank.hpp"

namespace track::player {

class DocumentBank final : public SoundBank {
public:
    // The sections and the loader must outlive the bank.
    DocumentBank(const multisong::TrackSections& sections,
                 const engine::system::SampleLoader& samples)
        : sections_(sections), samples_(samples) {}

    const song::sound::Sound* sound(std::string_view name) const override;
    const std::vector<song::WavePoint>* wave(std::string_view name) const override;
    const song::note::Layer* layer(std::string_view name) const override;
    const std::vector<song::note::Note>* motif(std::string_view name) const override;
    const song::Tuning* tuning(std::string_view name) const override;
    const multisong::ReverbPreset* reverb_preset(std::string_view name) const override;
    const engine::system::SampleLoader& sample_loader() const override { return samples_; }

    const multisong::TrackSections& sections() const { return sections_; }

private:
    const multisong::TrackSections& sections_;
    const engine::system::SampleLoader& samples_;
};

}  // namespace track::player
