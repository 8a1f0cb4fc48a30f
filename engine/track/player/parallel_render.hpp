#pragma once
// Rendering all layers of a song on the render pool, and turning the buffers into the mixer's
// slots with their initial volumes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/song/layer.hpp"
#include "engine/song/tempo.hpp"
#include "engine/track/mixer/mixer_layer.hpp"
#include "engine/track/multisong/track_sections.hpp"
#include "engine/track/player/layer_stream.hpp"
#include "engine/track/player/player_error.hpp"
#include "engine/track/player/render_layer.hpp"
#include "engine/track/player/sound_bank.hpp"

namespace track::player {

// One element per layer of the song, in its order: the layer's buffer, or none when the layer
// was skipped.
using RenderedLayers = std::vector<std::optional<std::vector<float>>>;

// Renders every layer (`render_layer_buffer`) on the workers of the process's render pool and
// returns the buffers in layer order. With `honour_mute_solo`, muted layers, and while some layer
// is soloed every layer that is not, are skipped. The first error in layer order is the result;
// layers after one that failed may be left unrendered. All layers are planned before any buffer is
// allocated: a song whose buffers together need more than `common::usable_memory()` fails then
// ("song '{song_name}' needs ... of sample memory"), and an allocation that fails later gives
// "out of memory while rendering song '{song_name}'".
std::expected<RenderedLayers, PlayerError> render_layers_threaded(
    std::string_view song_name, std::span<const song::note::Layer> layers, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo,
    const Params& params, bool honour_mute_solo);

// One element per layer of the song, in its order: the layer's stream at frame 0, or none when
// the layer was skipped.
using LayerStreams = std::vector<std::optional<LayerStream>>;

// Plans every layer and prepares its effects on the render pool, without rendering: the streams
// that render them block by block. Layers are skipped as by `render_layers_threaded`; the first
// error in layer order is the result, an allocation that fails gives "out of memory while
// rendering song '{song_name}'".
std::expected<LayerStreams, PlayerError> plan_layers_threaded(
    std::string_view song_name, std::span<const song::note::Layer> layers, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo,
    const Params& params, bool honour_mute_solo);

// The mixer's inputs built from a song's rendered layers.
struct MixerSetup {
    std::vector<mixer::MixerLayer> layers;
    // Initial target volume of each mixer slot.
    std::vector<float> volumes;
    // For each song layer its mixer slot; none for a layer skipped or rendered to nothing.
    std::vector<std::optional<std::size_t>> slots;
};

// One mixer slot per rendered, non-empty buffer (consumed), entered at `start_frame`: a looping
// layer wraps to beat `loop_skip` of its buffer. A slot's volume is its layer's volume binding
// evaluated over `live_params` then `song_params` (a missing parameter reads 0), else the layer's
// volume.
MixerSetup build_mixer_from(std::span<const song::note::Layer> layers, const Params& song_params,
                            RenderedLayers rendered, const song::Tempo& tempo,
                            std::uint64_t start_frame, const Params& live_params);

// A song ready to render: its layers, its tempo and its parameters.
struct SongLayers {
    std::vector<song::note::Layer> layers;
    song::Tempo tempo;
    Params params;
    // The song's length in beats (its '@length', else the end of its layers' content).
    float length = 0;
};

// The song's layers (`resolve_layers`), its tempo (bpm at least 1, end ratio at least 0.001, span
// its length in beats, at least 1.1920929e-7; a NaN setting gives way to the bound) and a copy of
// its parameters; "unknown song" when the song is missing.
std::expected<SongLayers, PlayerError> resolve_song_layers(const multisong::TrackSections& sections,
                                                           std::string_view song_name);

}  // namespace track::player
