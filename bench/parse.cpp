// Loading speed of large documents: the reference song with its imports, and a document of many
// layers, sounds and motifs built in memory (about 100,000 lines).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/track/graph/song_program.hpp"

namespace {

// Times a full load by two routes: a file on disk, with `load` called in each pass, and one text
// in memory, handed over as a pair of name and content. That text is built before the loop, so its
// construction stays out of the time. Both benchmarks stop at the first load error, and both pass
// the entry's data to `DoNotOptimize` so that the result counts as used.
const std::filesystem::path reference =
    std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "examples" / "bench" / "reference.track";

void BM_LoadReference(benchmark::State& state) {
    for (auto _ : state) {
        auto program = track::SongProgram::load(reference, false);
        if (!program) {
            state.SkipWithError(program.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(program->entry.data());
    }
}
BENCHMARK(BM_LoadReference)->Unit(benchmark::kMillisecond);

// Each layer gets 800 note lines and 100 motif uses of two lines, so 1,000 lines besides its
// heading and settings.
std::string large_document() {
    std::string text = "@import std:instruments\n\n# Songs\n\n## main\n@tempo 120\n";
    for (int l = 0; l < 100; ++l) text += "@layer layer" + std::to_string(l) + "\n";
    text += "\n# Layers\n";
    for (int l = 0; l < 100; ++l) {
        text +=
            "\n## layer" + std::to_string(l) + "\n@volume 0.5\n@pan 0.25\n@effect lowpass 2000\n";
        // Starts go up by 0.5 and pitches cycle from -12 to 11: n = 25 gives start 12.5 and pitch
        // -11.
        for (int n = 0; n < 800; ++n)
            text += "piano " + std::to_string(n * 0.5) + " " + std::to_string(n % 24 - 12) +
                    " 0.5 volume 0.8\n";
        for (int m = 0; m < 100; ++m)
            text += "motif riff " + std::to_string(m * 4) + " marimba transpose 3\n  note 1 skip\n";
    }
    text += "\n# Sounds\n";
    for (int s = 0; s < 200; ++s)
        text += "\n## tone" + std::to_string(s) +
                "\nsine 1\nsaw@2 0.3\n@attack 0.01 linear\n@decay 0.4 ease-out\n@vibrato 5 0.1\n";
    text += "\n# Motifs\n\n## riff\n0 0 0.5\n0.5 3 0.5\n1 7 0.5 glide 2\n";
    return text;
}

void BM_ParseLargeDocument(benchmark::State& state) {
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"large.track", large_document()}};
    for (auto _ : state) {
        auto program = track::SongProgram::from_sources("large.track", sources);
        if (!program) {
            state.SkipWithError(program.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(program->entry.data());
    }
    // Set once after the loop, hence the product: the text's size times the number of passes.
    state.SetBytesProcessed(static_cast<std::int64_t>(sources[0].second.size()) *
                            state.iterations());
}
BENCHMARK(BM_ParseLargeDocument)->Unit(benchmark::kMillisecond);

}  // namespace
