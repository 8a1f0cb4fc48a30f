// The live mixer's cost per output frame with 16 looping layers: the audio thread's budget is
// 1 % of one core at 44100 frames per second, about 225 ns per frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/frame_rate.hpp"
#include "common/mpsc_queue.hpp"
#include "engine/system/output_mixer.hpp"
#include "engine/system/sink.hpp"
#include "engine/track/mixer/master_mix.hpp"
#include "platform/resample/variable_resampler.hpp"

namespace {

using namespace track::mixer;

// Frames per second, and their inverse as ns per frame.
void report_frames(benchmark::State& state, std::int64_t frames) {
    state.SetItemsProcessed(frames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(frames) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Pulls `source` as an offline render does: output mixer, sink and queued source at `speed`
// (1: straight through), volume 1 and the mixer's own rate, in blocks of 1024 frames.
void pull_through_output(benchmark::State& state,
                         std::unique_ptr<engine::system::SampleSource> source, float speed = 1.0f) {
    auto output = engine::system::OutputMixer::create(common::frame_rate, 2, false,
                                                      platform::resample::converters());
    engine::system::Sink sink = output->create_sink();
    sink.append(std::move(source));
    sink.set_speed(speed);
    std::vector<float> block(2 * 1024);
    std::int64_t frames = 0;
    for (auto _ : state) {
        output->render(block);
        benchmark::DoNotOptimize(block.data());
        frames += 1024;
    }
    report_frames(state, frames);
}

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
        const std::size_t frames = 3 * common::frame_rate + 997 * i;
        std::vector<float> samples(2 * frames);
        std::uint32_t x = 0x2545F491u + static_cast<std::uint32_t>(i);
        for (float& s : samples) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            s = static_cast<float>(x) * 2.3283064e-10f * 0.1f - 0.05f;
        }
        layers.emplace_back(std::move(samples), true, common::frame_rate * (i % 2), 0);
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
    report_frames(state, frames);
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
    report_frames(state, frames);
}
BENCHMARK(MasterMixNext16Layers);

// Volumes that never settle: new targets every block, so every slot glides frame by frame.
void MasterMixFill16LayersGliding(benchmark::State& state) {
    Song song = make_song();
    std::vector<float> block(2 * 512);
    std::int64_t frames = 0;
    bool up = false;
    for (auto _ : state) {
        up = !up;
        for (std::size_t i = 0; i < layer_count; ++i)
            song.shared->set_layer_volume(i, up ? 0.9f : 0.1f + 0.01f * static_cast<float>(i));
        const std::size_t written = song.mix->fill(block);
        benchmark::DoNotOptimize(block.data());
        frames += static_cast<std::int64_t>(written / 2);
    }
    report_frames(state, frames);
}
BENCHMARK(MasterMixFill16LayersGliding);

// The 16-layer mixer through the output path; compare with MasterMixFill16Layers for what the
// path adds.
void OutputPathMasterMix16Layers(benchmark::State& state) {
    Song song = make_song();
    pull_through_output(state, std::move(song.mix));
}
BENCHMARK(OutputPathMasterMix16Layers);

// A source that only copies a prepared block: what the output path costs by itself.
class CopySource final : public engine::system::SampleSource {
public:
    unsigned channels() const override { return 2; }
    unsigned sample_rate() const override { return common::frame_rate; }
    std::size_t fill(std::span<float> out) override {
        std::copy_n(data_.begin(), std::min(out.size(), data_.size()), out.begin());
        return out.size();
    }
    std::expected<void, common::TextError> try_seek(common::Duration) override { return {}; }

private:
    std::vector<float> data_ = std::vector<float>(2 * 1024, 0.25f);
};

void OutputPathPassThrough(benchmark::State& state) {
    pull_through_output(state, std::make_unique<CopySource>());
}
BENCHMARK(OutputPathPassThrough);

// The same through the resampler, as at the speed keys' first step up.
void OutputPathResampled(benchmark::State& state) {
    pull_through_output(state, std::make_unique<CopySource>(), 1.25f);
}
BENCHMARK(OutputPathResampled);

}  // namespace
