// The cost per stereo frame of each effect of a layer's chain, over a ten-second layer buffer.
// A 16-layer song of 5 minutes is about 212 million layer frames; at 100 times real time on 2
// cores each effect in every layer's chain may cost a few nanoseconds per frame at most.

#include "engine/track/player/effects.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/frame_rate.hpp"
#include "engine/song/effect.hpp"

namespace {

namespace fx = song::note::effect;
using song::note::Effect;

constexpr std::size_t frames = 10 * common::frame_rate;

std::vector<float> signal() {
    std::vector<float> samples(2 * frames);
    std::uint32_t x = 0x2545F491u;
    for (float& s : samples) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s = static_cast<float>(x) * 2.3283064e-10f - 0.5f;
    }
    return samples;
}

void run(benchmark::State& state, const Effect& effect) {
    const std::vector<float> source = signal();
    std::vector<float> buffer;
    const std::vector<Effect> chain = {effect};
    const track::player::effects::ParamContext params = {{"cutoff", 0.5f}};
    for (auto _ : state) {
        state.PauseTiming();
        buffer = source;
        state.ResumeTiming();
        track::player::effects::apply_effects(buffer, chain, common::frame_rate, params);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
}

void BM_Lowpass(benchmark::State& s) {
    run(s, fx::Lowpass{1200});
}
void BM_Highpass(benchmark::State& s) {
    run(s, fx::Highpass{300});
}
void BM_LowpassParam(benchmark::State& s) {
    run(s, fx::LowpassParam{"cutoff", 200, 4000});
}
void BM_Echo(benchmark::State& s) {
    run(s, fx::Echo{0.25f, 0.4f, 0.3f});
}
void BM_Tremolo(benchmark::State& s) {
    run(s, fx::Tremolo{5, 0.5f});
}
void BM_Bitcrusher(benchmark::State& s) {
    run(s, fx::Bitcrusher{6});
}
void BM_Compressor(benchmark::State& s) {
    run(s, fx::Compressor{0.3f, 4, 0.005f, 0.1f});
}
void BM_Eq(benchmark::State& s) {
    run(s, fx::Eq{3, -2, 300, 3000});
}
void BM_Reverb(benchmark::State& s) {
    run(s, fx::Reverb{0.5f, 0.7f, 0.4f, 0.01f});
}

BENCHMARK(BM_Lowpass);
BENCHMARK(BM_Highpass);
BENCHMARK(BM_LowpassParam);
BENCHMARK(BM_Echo);
BENCHMARK(BM_Tremolo);
BENCHMARK(BM_Bitcrusher);
BENCHMARK(BM_Compressor);
BENCHMARK(BM_Eq);
BENCHMARK(BM_Reverb);

}  // namespace
