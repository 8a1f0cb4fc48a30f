// The live mixer's cost per output frame with 16 looping layers: the audio thread's budget is
// 1 % of one core at 44100 frames per second, about 225 ns per frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/mpsc_queue.hpp"
#include "engine/track/mixer/master_mix.hpp"

namespace {

using namespace track::mixer;

constexpr std::size_t layer_count = 16;

struct Song {
    std::shared_ptr<SharedMix> shared;
    StingerSender stingers;
    FollowerSender followers;
    std::unique_ptr<MasterMix> mix;
};

// Layers of a few seconds each, of different lengths so that they wrap at different frames, with
// a signal that is not constant (the buffers are streamed from memory as in a real song).
Song make_song() {
    std::vector<MixerLayer> layers;
    std::vector<float> volumes;
    for (std::size_t i = 0; i < layer_count; ++i) {
        const std::size_t frames = 3 * 44100 + 997 * i;
        std::vector<float> samples(2 * frames);
        std::uint32_t x = 0x2545F491u + static_cast<std::uint32_t>(i);
        for (float& s : samples) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            s = static_cast<float>(x) * 2.3283064e-10f * 0.1f - 0.05f;
        }
        layers.emplace_back(std::move(samples), true, 44100 * (i % 2), 0);
        volumes.push_back(0.5f + 0.03f * static_cast<float>(i));
    }
    auto shared = SharedMix::create(volumes, 0.8f);
    auto [stinger_tx, stinger_rx] = common::mpsc_channel<PendingStinger>();
    auto [follower_tx, follower_rx] = common::mpsc_channel<MasterMix>();
    auto mix = std::make_unique<MasterMix>(std::move(layers), shared, 0, std::nullopt, std::nullopt,
                                           std::move(stinger_rx), std::move(follower_rx));
    return Song{shared, std::move(stinger_tx), std::move(follower_tx), std::move(mix)};
}

// What the audio output does: blocks of 512 frames through the sample-source interface.
void MasterMixFill16Layers(benchmark::State& state) {
    Song song = make_song();
    engine::system::SampleSource& source = *song.mix;
    std::vector<float> block(2 * 512);
    std::int64_t frames = 0;
    for (auto _ : state) {
        const std::size_t written = source.fill(block);
        benchmark::DoNotOptimize(block.data());
        frames += static_cast<std::int64_t>(written / 2);
    }
    state.SetItemsProcessed(frames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(frames) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MasterMixFill16Layers);

// The same through next(), one sample per call.
void MasterMixNext16Layers(benchmark::State& state) {
    Song song = make_song();
    std::int64_t frames = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(song.mix->next());
        benchmark::DoNotOptimize(song.mix->next());
        ++frames;
    }
    state.SetItemsProcessed(frames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(frames) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MasterMixNext16Layers);

}  // namespace
