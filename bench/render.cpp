// Rendering speed: one busy layer of the reference song, and the whole reference song as
// `tallowhorn-cli render` does it (the layers on the render pool, then the mixer pulled to the
// end). The song is five minutes long; the target is 100 times real time on 2 cores, so the
// whole-song figure should stay under 3 seconds. `realtime_x` is 300 s of audio over the time.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/frame_rate.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/mixer/master_mix.hpp"
#include "engine/track/player/document_bank.hpp"
#include "engine/track/player/parallel_render.hpp"
#include "engine/track/player/render_layer.hpp"
#include "platform/decode/file_samples.hpp"

namespace {

const std::filesystem::path reference =
    std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "examples" / "bench" / "reference.track";

const track::SongProgram& program() {
    static const track::SongProgram loaded = [] {
        auto p = track::SongProgram::load(reference, false);
        if (!p) throw std::runtime_error(p.error().message());
        return std::move(*p);
    }();
    return loaded;
}

const track::player::SongLayers& song() {
    static const track::player::SongLayers layers = [] {
        auto s = track::player::resolve_song_layers(program().document.sections, program().entry);
        if (!s) throw std::runtime_error(s.error().message());
        return std::move(*s);
    }();
    return layers;
}

// One layer by name, alone on one thread; the figure is per rendered frame of the layer.
void BM_RenderLayer(benchmark::State& state, const char* name) {
    const track::player::DocumentBank bank(program().document.sections,
                                           *platform::decode::file_samples());
    const song::note::Layer* layer = nullptr;
    for (const song::note::Layer& l : song().layers)
        if (l.name == name) layer = &l;
    if (layer == nullptr) {
        state.SkipWithError("no such layer");
        return;
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto buffer = track::player::render_layer(*layer, bank, program().base_dir, song().tempo);
        if (!buffer) {
            state.SkipWithError(buffer.error().message().c_str());
            return;
        }
        frames += static_cast<std::int64_t>(buffer->size() / 2);
        benchmark::DoNotOptimize(buffer->data());
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK_CAPTURE(BM_RenderLayer, piano, "piano")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderLayer, hats, "hats")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderLayer, strings, "strings")->Unit(benchmark::kMillisecond);

// The whole song: render every layer with its effects, build the mixer, pull it to the end.
void BM_RenderReferenceSong(benchmark::State& state) {
    const track::player::DocumentBank bank(program().document.sections,
                                           *platform::decode::file_samples());
    std::uint64_t frames = 0;
    for (auto _ : state) {
        auto rendered = track::player::render_layers_threaded(program().entry, song().layers, bank,
                                                              program().base_dir, song().tempo,
                                                              song().params, false);
        if (!rendered) {
            state.SkipWithError(rendered.error().message().c_str());
            return;
        }
        auto setup = track::player::build_mixer_from(song().layers, song().params,
                                                     std::move(*rendered), song().tempo, 0, {});
        auto shared = track::mixer::SharedMix::create(setup.volumes, 1.0f);
        auto [stingers_tx, stingers_rx] = common::mpsc_channel<track::mixer::PendingStinger>();
        auto [follower_tx, follower_rx] = common::mpsc_channel<track::mixer::MasterMix>();
        track::mixer::MasterMix mix(std::move(setup.layers), shared, 0, std::nullopt, std::nullopt,
                                    std::move(stingers_rx), std::move(follower_rx));
        std::vector<float> block(8192);
        frames = 0;
        for (std::size_t got = block.size(); got == block.size();) {
            got = mix.fill(block);
            frames += got / 2;
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.counters["realtime_x"] = benchmark::Counter(
        common::frames_to_seconds(frames) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderReferenceSong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
