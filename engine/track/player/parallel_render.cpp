#include "engine/track/player/parallel_render.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "common/frame_rate.hpp"
#include "common/memory_limit.hpp"
#include "engine/track/graph/content_end.hpp"
#include "engine/track/player/effects.hpp"
#include "engine/track/player/layer_buffer.hpp"
#include "engine/track/player/playback.hpp"
#include "engine/track/player/render_pool.hpp"
#include "engine/track/player/song_timing.hpp"

namespace track::player {
namespace {

// max(a, bound) where a NaN setting gives the bound.
float at_least(float value, float bound) {
    return value > bound ? value : bound;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The lowest index of a layer that has failed; the layers after it need not be rendered, their
// results would be dropped.
class FirstFailure {
public:
    void note(std::size_t index) {
        std::size_t seen = first_.load(std::memory_order_relaxed);
        while (index < seen &&
               !first_.compare_exchange_weak(seen, index, std::memory_order_relaxed))
            ;
    }
    bool before(std::size_t index) const { return first_.load(std::memory_order_relaxed) < index; }

private:
    std::atomic<std::size_t> first_{SIZE_MAX};
};

// A layer ready to render: its plan and its prepared effects.
struct PreparedLayer {
    LayerPlan plan;
    std::vector<song::note::Effect> effects;
};

// What became of each layer of a render, in layer order.
template <class T>
struct Outcomes {
    explicit Outcomes(std::size_t layers) : values(layers), errors(layers), out_of_memory(layers) {}

    // Runs `work(i)` for layer i, keeping what it returns; an allocation that fails on the way
    // marks the layer without allocating anything more.
    template <class Work>
    void keep(std::size_t i, FirstFailure& failed, Work&& work) {
        try {
            std::expected<T, PlayerError> outcome = work();
            if (outcome) {
                values[i].emplace(std::move(*outcome));
                return;
            }
            errors[i].emplace(std::move(outcome.error()));
        } catch (const std::bad_alloc&) {
            out_of_memory[i] = 1;
        }
        failed.note(i);
    }

    // The first layer that failed, if any.
    std::optional<std::size_t> first_failed() const {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (errors[i] || out_of_memory[i]) return i;
        return std::nullopt;
    }

    std::vector<std::optional<T>> values;
    std::vector<std::optional<PlayerError>> errors;
    std::vector<char> out_of_memory;
};

}  // namespace

std::expected<RenderedLayers, PlayerError> render_layers_threaded(
    std::string_view song_name, std::span<const song::note::Layer> layers, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo,
    const Params& params, bool honour_mute_solo) {
    const bool any_solo =
        honour_mute_solo && std::any_of(layers.begin(), layers.end(),
                                        [](const song::note::Layer& layer) { return layer.solo; });
    auto skipped = [&](const song::note::Layer& layer) {
        return honour_mute_solo && (layer.mute || (any_solo && !layer.solo));
    };
    RenderPool& pool = RenderPool::shared();
    FirstFailure failed;

    // The error of the first layer that failed; what the layers hold is released first, so that
    // an allocation that failed leaves memory for the message.
    auto failure = [&]<class T>(Outcomes<T>& outcomes, std::size_t i) -> PlayerError {
        std::optional<PlayerError> error = std::move(outcomes.errors[i]);
        outcomes = Outcomes<T>(0);
        if (error) return std::move(*error);
        return PlayerError::OutOfMemory{fmt::format("song '{}'", song_name)};
    };

    // Every layer is planned first (lookups, sample files, lengths), so that the song's errors
    // and its size are known before any buffer is allocated.
    Outcomes<PreparedLayer> prepared(layers.size());
    pool.run(layers.size(), [&](std::size_t i) {
        if (skipped(layers[i]) || failed.before(i)) return;
        prepared.keep(i, failed, [&]() -> std::expected<PreparedLayer, PlayerError> {
            auto plan = plan_layer(layers[i], bank, base_directory, tempo);
            if (!plan) return std::unexpected(std::move(plan.error()));
            auto effects = prepare_layer_effects(layers[i].effects, bank, tempo);
            if (!effects) return std::unexpected(std::move(effects.error()));
            return PreparedLayer{std::move(*plan), std::move(*effects)};
        });
    });
    if (const auto first = prepared.first_failed())
        return std::unexpected(failure(prepared, *first));

    // Until songs are rendered piece by piece as they play, every buffer of a song is held at
    // once: a song that cannot fit fails here rather than part-way through its allocations.
    std::uint64_t needed = 0;
    for (const std::optional<PreparedLayer>& layer : prepared.values)
        if (layer) needed = saturating_add(needed, stereo_buffer_bytes(layer->plan.frames()));
    if (const std::uint64_t available = common::usable_memory(); needed > available)
        return std::unexpected(
            PlayerError::TooBigForMemory{std::string(song_name), needed, available});

    Outcomes<std::vector<float>> buffers(layers.size());
    pool.run(layers.size(), [&](std::size_t i) {
        if (!prepared.values[i] || failed.before(i)) return;
        buffers.keep(i, failed, [&]() -> std::expected<std::vector<float>, PlayerError> {
            const PreparedLayer& layer = *prepared.values[i];
            std::vector<float> buffer = render_planned(layer.plan);
            effects::apply_effects(buffer, layer.effects, common::frame_rate, params);
            return buffer;
        });
        // The layer's notes and samples are not needed any more.
        prepared.values[i].reset();
    });
    if (const auto first = buffers.first_failed()) return std::unexpected(failure(buffers, *first));

    RenderedLayers rendered(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) rendered[i] = std::move(buffers.values[i]);
    return rendered;
}

std::expected<LayerStreams, PlayerError> plan_layers_threaded(
    std::string_view song_name, std::span<const song::note::Layer> layers, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo,
    const Params& params, bool honour_mute_solo) {
    const bool any_solo =
        honour_mute_solo && std::any_of(layers.begin(), layers.end(),
                                        [](const song::note::Layer& layer) { return layer.solo; });
    FirstFailure failed;
    Outcomes<LayerStream> streams(layers.size());
    RenderPool::shared().run(layers.size(), [&](std::size_t i) {
        const song::note::Layer& layer = layers[i];
        if ((honour_mute_solo && (layer.mute || (any_solo && !layer.solo))) || failed.before(i))
            return;
        streams.keep(i, failed, [&]() {
            return LayerStream::create(layer, bank, base_directory, tempo, params);
        });
    });
    if (const auto first = streams.first_failed()) {
        std::optional<PlayerError> error = std::move(streams.errors[*first]);
        streams = Outcomes<LayerStream>(0);
        if (error) return std::unexpected(std::move(*error));
        return std::unexpected(PlayerError::OutOfMemory{fmt::format("song '{}'", song_name)});
    }
    return std::move(streams.values);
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
            looping ? common::seconds_to_frames(tempo.seconds_at(std::max(layer.loop_skip, 0.0f)))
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
