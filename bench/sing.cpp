// Singing must not dominate rendering: a 30-second sung line, solo and as a choir of four, each
// has to render in well under a second on one core. The line is a song's worth of syllables on
// half-second notes with glides between some of them, sung through the phrase path the layer
// renderer uses.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/frame_rate.hpp"
#include "engine/song/sound.hpp"
#include "engine/track/speech/render_phrase.hpp"
#include "vocalizer/ensemble.hpp"

namespace {

using track::speech::PhraseNote;

// 60 notes of half a second: 30 seconds of singing.
std::vector<PhraseNote> line() {
    const char* lyrics[] = {"twin'kle", "'twin'kle", "lit'tle", "star", "how", "i",
                            "won'der",  "what",      "you",     "are",  "up",  "a'bove",
                            "the",      "world",     "so",      "high"};
    const int steps[] = {0, 7, 9, 7, 5, 4, 2, 0, 7, 5, 4, 2, 7, 5, 4, 2};
    std::vector<PhraseNote> notes;
    for (int i = 0; i < 60; ++i) {
        PhraseNote n;
        n.text = lyrics[i % 16];
        if (n.text.front() == '\'') {
            n.text.erase(0, 1);
            n.text_apostrophe = true;
        }
        const float hz = 220 * std::exp2(static_cast<float>(steps[i % 16]) / 12);
        n.frequency = {{0, hz, true, true}};
        if (i % 5 == 4) n.frequency = {{0, hz, true, true}, {1, hz * 1.12f, false, false}};
        n.start = 0.5f * static_cast<float>(i);
        n.duration = 0.45f;
        notes.push_back(n);
    }
    return notes;
}

song::sound::Sound voice_sound(std::size_t singers) {
    song::sound::Sound s;
    s.voice = "female";
    s.ensemble = singers;
    return s;
}

void sing_line(benchmark::State& state, std::size_t singers) {
    const std::vector<PhraseNote> notes = line();
    const song::sound::Sound sound = voice_sound(singers);
    std::int64_t samples = 0;
    for (auto _ : state) {
        auto sung = track::speech::render_phrase("lead", sound, notes);
        if (!sung) state.SkipWithError(sung.error().message().c_str());
        samples += static_cast<std::int64_t>(sung->size());
        benchmark::DoNotOptimize(sung->data());
    }
    state.SetItemsProcessed(samples);
}

void BM_SungLine30s(benchmark::State& state) {
    sing_line(state, 0);
}
BENCHMARK(BM_SungLine30s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SungLine30sFourSingers(benchmark::State& state) {
    sing_line(state, 4);
}
BENCHMARK(BM_SungLine30sFourSingers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mixed choir of four on the same line's phonemes.
void BM_ChoirOfFour30s(benchmark::State& state) {
    auto phonemes = track::speech::phrase_phonemes("choir", line());
    if (!phonemes) {
        state.SkipWithError(phonemes.error().message().c_str());
        return;
    }
    std::int64_t samples = 0;
    for (auto _ : state) {
        const std::vector<float> sung =
            vocalizer::ensemble::sing_choir(phonemes->notes, 4, common::frame_rate_f);
        samples += static_cast<std::int64_t>(sung.size());
        benchmark::DoNotOptimize(sung.data());
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_ChoirOfFour30s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
