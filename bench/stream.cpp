// Layers rendered as streams, block by block, against the whole-buffer render: the reference
// song's 16 layers one after another on one thread (the difference is the cost of the blocks),
// the memory each way, checkpoints of its layers (size and time), seeks, and the time to the
// first block of a sung layer. The streamed render should take no more than a few percent over the
// whole render, at a small fraction of its memory.
//
// `peak_mb` is the process's peak resident memory while the benchmark ran (the peak is reset at
// its start), `start_mb` what was resident then: their difference is what the render itself held.
// Compare CPU times: the machine is shared, so wall times wander.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/frame_rate.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/player/document_bank.hpp"
#include "engine/track/player/effects.hpp"
#include "engine/track/player/layer_stream.hpp"
#include "engine/track/player/parallel_render.hpp"
#include "engine/track/player/render_layer.hpp"
#include "platform/decode/file_samples.hpp"

namespace {

using track::player::LayerStream;

constexpr std::size_t block_frames = 4096;

struct Song {
    track::SongProgram program;
    track::player::SongLayers layers;
    // Refers to the program's sections, so the song stays where it was made.
    std::unique_ptr<track::player::DocumentBank> bank;
};

std::unique_ptr<const Song> load(const char* relative) {
    auto p = track::SongProgram::load(
        std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "examples" / relative, false);
    if (!p) throw std::runtime_error(p.error().message());
    auto song = std::make_unique<Song>(Song{std::move(*p), {}, nullptr});
    auto s =
        track::player::resolve_song_layers(song->program.document.sections, song->program.entry);
    if (!s) throw std::runtime_error(s.error().message());
    song->layers = std::move(*s);
    song->bank = std::make_unique<track::player::DocumentBank>(song->program.document.sections,
                                                               *platform::decode::file_samples());
    return song;
}

const Song& reference() {
    static const std::unique_ptr<const Song> song = load("bench/reference.track");
    return *song;
}

const Song& hymn() {
    static const std::unique_ptr<const Song> song = load("harbour-hymn.track");
    return *song;
}

LayerStream make_stream(const Song& song, std::size_t i) {
    auto stream = LayerStream::create(song.layers.layers[i], *song.bank, song.program.base_dir,
                                      song.layers.tempo, song.layers.params);
    if (!stream) throw std::runtime_error(stream.error().message());
    return std::move(*stream);
}

// A line "Name:   N kB" of /proc/self/status, in MiB.
double status_mb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) return std::stod(line.substr(name.size() + 1)) / 1024.0;
    return 0;
}

// Starts a fresh peak of resident memory (Linux keeps one per process).
double reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_mb("VmRSS");
}

void report_memory(benchmark::State& state, double start_mb) {
    state.counters["start_mb"] = start_mb;
    state.counters["peak_mb"] = status_mb("VmHWM");
}

// Every layer planned, rendered into its whole buffer and run through its effects, one layer
// after another; each buffer is dropped before the next layer.
void BM_ReferenceWhole(benchmark::State& state) {
    const Song& song = reference();
    const double start = reset_peak();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        frames = 0;
        for (const song::note::Layer& layer : song.layers.layers) {
            auto buffer = track::player::render_layer_buffer(
                layer, *song.bank, song.program.base_dir, song.layers.tempo, song.layers.params);
            if (!buffer) throw std::runtime_error(buffer.error().message());
            frames += buffer->size() / 2;
            benchmark::DoNotOptimize(buffer->data());
        }
    }
    state.counters["layer_frames"] = static_cast<double>(frames);
    report_memory(state, start);
}
BENCHMARK(BM_ReferenceWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same layers as streams side by side, as playback reads them: every layer's next block of
// `range(0)` frames in turn, one block buffer per layer. Planning is timed here as in the whole
// render.
void BM_ReferenceStreamed(benchmark::State& state) {
    const Song& song = reference();
    const auto block = static_cast<std::size_t>(state.range(0));
    const std::size_t count = song.layers.layers.size();
    const double start = reset_peak();
    std::vector<std::vector<float>> buffers(count, std::vector<float>(2 * block));
    std::uint64_t frames = 0;
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        frames = 0;
        blocks = 0;
        std::vector<LayerStream> streams;
        for (std::size_t i = 0; i < count; ++i) streams.push_back(make_stream(song, i));
        for (bool more = true; more;) {
            more = false;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t got = streams[i].render(buffers[i]);
                frames += got;
                blocks += got > 0 ? 1 : 0;
                more = more || got > 0;
                benchmark::DoNotOptimize(buffers[i].data());
            }
        }
    }
    state.counters["layer_frames"] = static_cast<double>(frames);
    state.counters["blocks"] = static_cast<double>(blocks);
    report_memory(state, start);
}
BENCHMARK(BM_ReferenceStreamed)
    ->Arg(16384)
    ->Arg(4096)
    ->Arg(1024)
    ->Arg(256)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A stream of layer i rendered to `seconds` (or its end).
LayerStream stream_at(std::size_t i, double seconds) {
    LayerStream s = make_stream(reference(), i);
    std::vector<float> buffer(2 * block_frames);
    const std::uint64_t target =
        std::min(static_cast<std::uint64_t>(seconds * common::frame_rate), s.frames());
    while (s.position() < target)
        s.render(std::span<float>(buffer).first(
            2 * std::min<std::uint64_t>(block_frames, target - s.position())));
    return s;
}

// Checkpoints of each layer every 10 seconds, from a render to its end in blocks of 4410 frames.
std::vector<LayerStream::Checkpoint> checkpoints_every_10_s(std::size_t i) {
    LayerStream s = make_stream(reference(), i);
    std::vector<LayerStream::Checkpoint> saved;
    std::vector<float> buffer(2 * 4410);
    while (s.position() < s.frames()) {
        if (s.position() % (10 * common::frame_rate) == 0) saved.push_back(s.checkpoint());
        s.render(buffer);
    }
    return saved;
}

// Layer `range(0)` of the reference song in the middle of the song (2:30): a checkpoint taken
// and put back, its size, and what its sung phrases would add (none in this song).
void BM_LayerCheckpoint(benchmark::State& state) {
    const auto i = static_cast<std::size_t>(state.range(0));
    LayerStream s = stream_at(i, 150);
    state.SetLabel(reference().layers.layers[i].name);
    std::size_t bytes = 0;
    std::size_t phrases = 0;
    for (auto _ : state) {
        const LayerStream::Checkpoint saved = s.checkpoint();
        bytes = saved.bytes();
        phrases = saved.phrase_bytes();
        s.restore(saved);
        benchmark::DoNotOptimize(&saved);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["phrase_bytes"] = static_cast<double>(phrases);
}
BENCHMARK(BM_LayerCheckpoint)->DenseRange(0, 15)->Unit(benchmark::kMicrosecond);

// A checkpoint of every layer at 2:30, then each put back: the two figures for the whole song.
void BM_ReferenceCheckpoint(benchmark::State& state) {
    const bool restore = state.range(0) != 0;
    std::vector<LayerStream> streams;
    for (std::size_t i = 0; i < reference().layers.layers.size(); ++i)
        streams.push_back(stream_at(i, 150));
    std::vector<LayerStream::Checkpoint> saved;
    for (const LayerStream& s : streams) saved.push_back(s.checkpoint());
    std::size_t total = 0;
    for (const LayerStream::Checkpoint& c : saved) total += c.bytes();
    for (auto _ : state) {
        if (restore) {
            for (std::size_t i = 0; i < streams.size(); ++i) streams[i].restore(saved[i]);
        } else {
            for (std::size_t i = 0; i < streams.size(); ++i) saved[i] = streams[i].checkpoint();
        }
        benchmark::DoNotOptimize(saved.data());
    }
    state.counters["bytes_all_layers"] = static_cast<double>(total);
}
BENCHMARK(BM_ReferenceCheckpoint)
    ->ArgName("restore")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// Layer `range(0)` moved from its start to 2:35 (rendering through what its effects need), or
// from the latest of its checkpoints taken every 10 seconds (`range(1)`).
void BM_LayerSeek(benchmark::State& state) {
    const auto i = static_cast<std::size_t>(state.range(0));
    const bool from_checkpoints = state.range(1) != 0;
    const auto target = static_cast<std::uint64_t>(155.0 * common::frame_rate);
    std::vector<LayerStream::Checkpoint> saved;
    if (from_checkpoints) saved = checkpoints_every_10_s(i);
    const LayerStream::Checkpoint* from = nullptr;
    for (const LayerStream::Checkpoint& c : saved)
        if (c.position() <= target) from = &c;
    LayerStream s = make_stream(reference(), i);
    state.SetLabel(reference().layers.layers[i].name);
    for (auto _ : state) {
        state.PauseTiming();
        s.skip_to(0);
        state.ResumeTiming();
        s.skip_to(target, from);
    }
}
BENCHMARK(BM_LayerSeek)
    ->ArgNames({"layer", "from_checkpoints"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 15, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Every layer from its start to 2:35, or from checkpoints taken every 10 seconds: a seek of the
// whole song on one thread.
void BM_ReferenceSeek(benchmark::State& state) {
    const bool from_checkpoints = state.range(0) != 0;
    const Song& song = reference();
    const auto target = static_cast<std::uint64_t>(155.0 * common::frame_rate);
    std::vector<std::vector<LayerStream::Checkpoint>> saved(song.layers.layers.size());
    if (from_checkpoints)
        for (std::size_t i = 0; i < saved.size(); ++i) saved[i] = checkpoints_every_10_s(i);
    std::size_t bytes = 0;
    for (const auto& layer : saved)
        for (const LayerStream::Checkpoint& c : layer) bytes += c.bytes();
    std::vector<LayerStream> streams;
    for (std::size_t i = 0; i < song.layers.layers.size(); ++i)
        streams.push_back(make_stream(song, i));
    for (auto _ : state) {
        state.PauseTiming();
        for (LayerStream& s : streams) s.skip_to(0);
        state.ResumeTiming();
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const LayerStream::Checkpoint* from = nullptr;
            for (const LayerStream::Checkpoint& c : saved[i])
                if (c.position() <= target) from = &c;
            streams[i].skip_to(target, from);
        }
    }
    state.counters["checkpoint_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReferenceSeek)
    ->ArgName("from_checkpoints")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A sung layer of the hymn from nothing to its first block: its first phrase is sung then. The
// `every_phrase` variant sings every phrase first, as a render that sang them while planning
// would before its first sample.
void BM_SungFirstBlock(benchmark::State& state, const char* name, bool every_phrase) {
    const Song& song = hymn();
    std::size_t index = 0;
    while (song.layers.layers[index].name != name) ++index;
    std::vector<float> buffer(2 * block_frames);
    for (auto _ : state) {
        LayerStream stream = make_stream(song, index);
        if (every_phrase)
            for (std::size_t k = 0; k < stream.plan()->phrase_count(); ++k)
                benchmark::DoNotOptimize(stream.plan()->sing_phrase(k).data());
        stream.render(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK_CAPTURE(BM_SungFirstBlock, solo_first_phrase, "solo", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SungFirstBlock, solo_every_phrase, "solo", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SungFirstBlock, men_first_phrase, "men", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SungFirstBlock, men_every_phrase, "men", true)->Unit(benchmark::kMillisecond);

}  // namespace
