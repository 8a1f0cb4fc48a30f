#include "engine/track/player/parallel_render.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/synth/frames.hpp"
#include "engine/track/graph/content_end.hpp"
#include "engine/track/player/playback.hpp"
#include "engine/track/player/song_timing.hpp"

namespace track::player {
namespace {

using LayerResult = std::expected<std::vector<float>, PlayerError>;

// max(a, bound) where a NaN setting gives the bound.
float at_least(float value, float bound) {
    return value > bound ? value : bound;
}

}  // namespace

std::expected<RenderedLayers, PlayerError> render_layers_threaded(
    std::span<const song::note::Layer> layers, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo,
    const Params& params, bool honour_mute_solo) {
    const bool any_solo =
        honour_mute_solo && std::any_of(layers.begin(), layers.end(),
                                        [](const song::note::Layer& layer) { return layer.solo; });
    auto skipped = [&](const song::note::Layer& layer) {
        return honour_mute_solo && (layer.mute || (any_solo && !layer.solo));
    };

    std::vector<std::optional<LayerResult>> results(layers.size());
    std::vector<std::thread> threads(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (skipped(layers[i])) continue;
        auto work = [&, i] {
            results[i].emplace(render_layer_buffer(layers[i], bank, base_directory, tempo, params));
        };
        try {
            threads[i] = std::thread(work);
        } catch (const std::system_error&) {
            // The system would not start another thread: this one renders the layer itself.
            work();
        }
    }

    RenderedLayers rendered(layers.size());
    std::optional<PlayerError> failure;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (threads[i].joinable()) threads[i].join();
        if (failure || !results[i]) continue;
        LayerResult& result = *results[i];
        if (!result) {
            failure.emplace(std::move(result.error()));
            continue;
        }
        rendered[i].emplace(std::move(*result));
        // The buffer has moved: the result no longer holds it.
        results[i].reset();
    }
    if (failure) return std::unexpected(std::move(*failure));
    return rendered;
}

MixerSetup build_mixer_from(std::span<const song::note::Layer> layers, const Params& song_params,
                            RenderedLayers rendered, const song::Tempo& tempo,
                            std::uint64_t start_frame, const Params& live_params) {
    MixerSetup setup;
    setup.slots.resize(layers.size());
    for (std::size_t i = 0; i < layers.size() && i < rendered.size(); ++i) {
        std::optional<std::vector<float>>& buffer = rendered[i];
        if (!buffer || buffer->empty()) continue;
        const song::note::Layer& layer = layers[i];
        const bool looping = layer.loop_length.has_value();
        // In frames: the mixer turns frames into sample indices itself.
        const std::uint64_t loop_start =
            looping ? synth::seconds_to_frames(tempo.seconds_at(std::max(layer.loop_skip, 0.0f)))
                    : 0;
        setup.slots[i] = setup.layers.size();
        setup.layers.emplace_back(std::move(*buffer), looping, loop_start, start_frame);
        setup.volumes.push_back(layer.volume_binding ? eval_volume_binding(*layer.volume_binding,
                                                                           live_params, song_params)
                                                     : layer.volume);
    }
    return setup;
}

std::expected<SongLayers, PlayerError> resolve_song_layers(const multisong::TrackSections& sections,
                                                           std::string_view song_name) {
    const multisong::Song* song = multisong::resolve_song(sections, song_name);
    if (song == nullptr) return std::unexpected(PlayerError::UnknownSong{std::string(song_name)});
    auto layers = resolve_layers(sections, *song);
    if (!layers) return std::unexpected(layers.error());
    std::vector<const song::note::Layer*> pointers;
    pointers.reserve(layers->size());
    for (const song::note::Layer& layer : *layers) pointers.push_back(&layer);
    const float length = track::song_length(sections, *song, pointers);
    SongLayers result;
    result.tempo = song::Tempo{at_least(song->tempo, 1.0f), at_least(song->end_ratio, 0.001f),
                               at_least(length, 1.1920929e-7f)};
    result.layers = std::move(*layers);
    result.params = song->params;
    result.length = length;
    return result;
}

}  // namespace track::player
