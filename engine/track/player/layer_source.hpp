#pragma once
// What a layer's stream is made from, so that a reload can tell which layers an edit left as they
// were: the layer itself, every item its planning looked up in the bank (by kind and name, with
// what was found or that nothing was), the tempo, the parameters and where sample files are found.
// Planning is a function of these, so streams of equal sources render the same samples and a
// checkpoint of one serves the other. Sample files are known by name only: a file changed on disk
// while the document stays the same is not seen.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/song/layer.hpp"
#include "engine/song/tempo.hpp"
#include "engine/track/player/render_layer.hpp"
#include "engine/track/player/sound_bank.hpp"

namespace track::player {

struct LayerSource {
    enum class Kind { Sound, Wave, Layer, Motif, Tuning, ReverbPreset };
    using Found = std::variant<std::monostate, song::sound::Sound, std::vector<song::WavePoint>,
                               song::note::Layer, std::vector<song::note::Note>, song::Tuning,
                               multisong::ReverbPreset>;
    struct Lookup {
        Kind kind = Kind::Sound;
        std::string name;
        Found found;  // monostate: the bank had none of that name
        bool operator==(const Lookup&) const = default;
    };

    song::Tempo tempo;
    Params params;
    std::optional<std::filesystem::path> base_directory;
    std::vector<Lookup> lookups;
    song::note::Layer layer;

    // Cheapest and likeliest to differ first: the layers of a song mostly share their sounds,
    // whose comparison is long, and differ in their notes. A pool holding thousands of layers
    // compares every new one with all of them.
    bool operator==(const LayerSource& other) const {
        return tempo == other.tempo && params == other.params &&
               base_directory == other.base_directory && layer == other.layer &&
               lookups == other.lookups;
    }
};

// A bank that passes every lookup on to `bank` and notes it with what was found, for a layer's
// source. Used by one thread, while a layer is planned.
class RecordingBank final : public SoundBank {
public:
    explicit RecordingBank(const SoundBank& bank) : bank_(bank) {}

    const song::sound::Sound* sound(std::string_view name) const override;
    const std::vector<song::WavePoint>* wave(std::string_view name) const override;
    const song::note::Layer* layer(std::string_view name) const override;
    const std::vector<song::note::Note>* motif(std::string_view name) const override;
    const song::Tuning* tuning(std::string_view name) const override;
    const multisong::ReverbPreset* reverb_preset(std::string_view name) const override;
    const engine::system::SampleLoader& sample_loader() const override {
        return bank_.sample_loader();
    }

    // The lookups so far, in the order they were made (repeats of one noted once).
    std::vector<LayerSource::Lookup> take() { return std::move(lookups_); }

private:
    template <class T>
    const T* note(LayerSource::Kind kind, std::string_view name, const T* found) const;

    const SoundBank& bank_;
    mutable std::vector<LayerSource::Lookup> lookups_;
};

}  // namespace track::player
