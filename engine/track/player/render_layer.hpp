#pragma once
// Rendering one layer ahead of playback: its notes flattened, each played by its sound (an
// oscillator voice or a resampled sample, or sung in a phrase by a voice sound) into one
// interleaved stereo buffer at 44100 frames per second whose frame 0 is beat 0 of the song; then,
// for `render_layer_buffer`, its effect chain.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/frame_rate.hpp"
#include "engine/song/effect.hpp"
#include "engine/song/layer.hpp"
#include "engine/song/sound.hpp"
#include "engine/song/tempo.hpp"
#include "engine/synth/voice.hpp"
#include "engine/synth/wave_table.hpp"
#include "engine/track/player/player_error.hpp"
#include "engine/track/player/sampler.hpp"
#include "engine/track/player/sound_bank.hpp"
#include "engine/track/player/stereo_mix.hpp"

namespace track::player {

// The most audio one layer may hold: one hour. A render that would need more fails before it
// allocates anything (a note far in the future, a huge duration, an absurd loop length).
inline constexpr std::uint64_t max_layer_frames = std::uint64_t{3600} * common::frame_rate;

// The song's parameter values, read by parameter-driven effects.
using Params = std::map<std::string, float>;

// A copy of the bank's sound of that name; else the built-in instrument of that name; else
// "unknown sound".
std::expected<song::sound::Sound, PlayerError> resolve_sound(const SoundBank& bank,
                                                             std::string_view name);

// The bank's wave of that name sampled at 256 points; else the built-in waveform of that name;
// else "unknown wave".
std::expected<synth::WaveTable, PlayerError> resolve_table(const SoundBank& bank,
                                                           std::string_view name);

// One table per harmonic of the sound: a pulse of the harmonic's width when it has one, else its
// wave. The first unknown wave fails.
std::expected<synth::WaveTables, PlayerError> resolve_waves(const SoundBank& bank,
                                                            const song::sound::Sound& sound);

// A sampler note: its file played at `rate` with its volume curve and gain.
struct ResampledNote {
    SampleData samples;
    float rate = 1;
    std::vector<song::WavePoint> volume_points;
    float gain = 1;

    // Frames first .. first + out.size() - 1 of the note (within its length).
    void render(std::uint64_t first, std::span<float> out) const;
};

// A layer made ready to render: its notes placed, every sound, wave and sample file they need
// looked up and loaded, and the exact length of its buffer known, with nothing of the buffer
// allocated yet. It refers to the bank and the tuning it was planned with.
class LayerPlan {
public:
    LayerPlan(LayerPlan&&) noexcept;
    LayerPlan& operator=(LayerPlan&&) noexcept;
    ~LayerPlan();

    // Frames of the buffer `render_planned` makes.
    std::uint64_t frames() const;

    // What a stream of the layer reads. All of it is read-only: streams on several threads may
    // share one plan (and the bank it was planned with, which must outlive it).

    // Frames start .. end - 1 of the layer, where a note or phrase sounds (end is past the loop's
    // end never).
    struct Span {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
    };
    voices::PanGains pan() const;
    // The buffer's length when the layer loops.
    std::optional<std::uint64_t> loop_frames() const;
    // The notes that sound, in the order their samples are added to a frame.
    std::size_t note_count() const;
    Span note_span(std::size_t i) const;
    // Whether note i is played by a voice (else by a sampler's resampled file).
    bool note_is_voice(std::size_t i) const;
    // Note i's voice at its first frame: frame k of the voice is frame start + k of the layer.
    synth::Voice note_voice(std::size_t i) const;
    // Note i's resampled file.
    ResampledNote note_samples(std::size_t i) const;
    // The sung phrases, added to a frame after every note, in this order. Each is sung on request
    // (it is costly: a phrase of seconds takes a good part of a second).
    std::size_t phrase_count() const;
    Span phrase_span(std::size_t k) const;
    // Phrase k's samples: sample j is frame start + j of the layer.
    std::vector<float> sing_phrase(std::size_t k) const;

private:
    struct Parts;
    explicit LayerPlan(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;

    friend std::expected<LayerPlan, PlayerError> plan_layer(
        const song::note::Layer& layer, const SoundBank& bank,
        const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo);
    friend std::vector<float> render_planned(const LayerPlan& plan);
};

// Everything of `render_layer` that can fail by the document: flattening, lookups, sample files,
// lengths. `base_directory` resolves relative sample paths.
std::expected<LayerPlan, PlayerError> plan_layer(
    const song::note::Layer& layer, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo);

// The planned layer's buffer, `plan.frames()` frames long. It fails only by running out of
// memory (std::bad_alloc).
std::vector<float> render_planned(const LayerPlan& plan);

// The layer's interleaved stereo buffer (empty for a layer that sounds nothing and has no loop;
// exactly one loop long for a looping layer): `plan_layer`, then `render_planned`.
std::expected<std::vector<float>, PlayerError> render_layer(
    const song::note::Layer& layer, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo);

// The layer's effects ready for the chain: a beat-synced delay becomes an echo of that many
// beats' seconds (counted from beat 0), a named reverb the preset's reverb ("unknown reverb").
std::expected<std::vector<song::note::Effect>, PlayerError> prepare_layer_effects(
    const std::vector<song::note::Effect>& effects, const SoundBank& bank,
    const song::Tempo& tempo);

// The layer's effects prepared (`prepare_layer_effects`) and run over its buffer in place, with
// `params` as the parameter context.
std::expected<void, PlayerError> apply_layer_effects(std::vector<float>& buffer,
                                                     const song::note::Layer& layer,
                                                     const SoundBank& bank,
                                                     const song::Tempo& tempo,
                                                     const Params& params);

// `render_layer`, then `apply_layer_effects`.
std::expected<std::vector<float>, PlayerError> render_layer_buffer(
    const song::note::Layer& layer, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo,
    const Params& params);

}  // namespace track::player
