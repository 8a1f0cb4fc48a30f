#pragma once
// The name lookups layer rendering needs, independent of how a program stores its sections, and
// the loader of the sample files its sampler sounds name. A bank is read by every render thread
// of a song at once, so implementations must be safe to read concurrently.

#include <string_view>
#include <vector>

#include "engine/song/curve.hpp"
#include "engine/song/layer.hpp"
#include "engine/song/note.hpp"
#include "engine/song/sound.hpp"
#include "engine/song/tuning.hpp"
#include "engine/system/sample_loader.hpp"
#include "engine/track/multisong/model/reverb.hpp"

namespace track::player {

class SoundBank {
public:
    virtual ~SoundBank() = default;

    // Each returns the item of that exact name, or null when the bank has none.
    virtual const song::sound::Sound* sound(std::string_view name) const = 0;
    // A wave's points.
    virtual const std::vector<song::WavePoint>* wave(std::string_view name) const = 0;
    virtual const song::note::Layer* layer(std::string_view name) const = 0;
    // A motif's notes, in written order.
    virtual const std::vector<song::note::Note>* motif(std::string_view name) const = 0;
    virtual const song::Tuning* tuning(std::string_view name) const = 0;
    virtual const multisong::ReverbPreset* reverb_preset(std::string_view name) const = 0;

    // Where sampler sounds get their audio files' samples.
    virtual const engine::system::SampleLoader& sample_loader() const = 0;
};

}  // namespace track::player
