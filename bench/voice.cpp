// The cost of one voice frame for typical library sounds, rendered in blocks as layer rendering
// pulls them, and of the same voices mixed into a stereo layer buffer. A 16-layer song of 20,000
// notes over 5 minutes has to render at 100 times real time on 2 cores: with half-second notes
// that is about 440 million voice frames in 6 core-seconds, some 13 ns per frame.

#include "engine/synth/voice.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "engine/song/sound.hpp"
#include "engine/song/waveform.hpp"
#include "engine/synth/wave_table.hpp"
#include "engine/track/player/stereo_mix.hpp"

namespace {

using song::sound::Harmonic;
using song::sound::Sound;

struct Instrument {
    Sound sound;
    synth::SharedWaveTables tables;
};

Instrument make(std::vector<Harmonic> harmonics) {
    Instrument instrument;
    instrument.sound.harmonics = std::move(harmonics);
    synth::WaveTables tables;
    for (const Harmonic& h : instrument.sound.harmonics)
        tables.push_back(*song::standard_waveform(h.wave, synth::table_size));
    instrument.tables = std::make_shared<const synth::WaveTables>(std::move(tables));
    return instrument;
}

constexpr song::sound::CurvedTime ease_in(float time) {
    return {time, true, false};
}
constexpr song::sound::CurvedTime ease_out(float time) {
    return {time, false, true};
}

Instrument piano() {
    Instrument i = make({{"sine", 1, 0.7f, 0}, {"triangle", 1, 0.2f, 0}, {"sine", 2, 0.12f, 0}});
    i.sound.attack = {0.002f, true, true};
    i.sound.decay = ease_out(1.2f);
    i.sound.volume = 0.4f;
    return i;
}

Instrument strings() {
    Instrument i = make({{"saw", 1, 0.35f, 0}, {"triangle", 1, 0.5f, 0}, {"sine", 2, 0.2f, 0}});
    i.sound.attack = ease_in(0.25f);
    i.sound.decay = ease_out(1.2f);
    i.sound.sustain = 0.6f;
    i.sound.volume = 0.25f;
    return i;
}

Instrument kick() {
    Instrument i = make({{"sine", 1, 1, 0}});
    i.sound.decay = ease_out(0.25f);
    i.sound.slide_amount = 5;
    i.sound.slide_time = 0.04f;
    i.sound.volume = 0.9f;
    return i;
}

// Four table harmonics and nothing else: the plain oscillator cost.
Instrument plain() {
    return make({{"sine", 1, 0.5f, 0},
                 {"saw", 1, 0.2f, 0},
                 {"triangle", 2, 0.2f, 0},
                 {"sine", 3, 0.1f, 0}});
}

synth::Voice voice_of(const Instrument& instrument, std::chrono::milliseconds length) {
    return synth::Voice(instrument.sound, 261.6f, length).with_tables(instrument.tables);
}

// Renders whole notes of the given length; the figure is time per frame.
void render_notes(benchmark::State& state, const Instrument& instrument,
                  std::chrono::milliseconds length) {
    std::array<float, 256> block{};
    std::int64_t frames = 0;
    for (auto _ : state) {
        synth::Voice voice = voice_of(instrument, length);
        std::size_t got = 0;
        do {
            got = voice.render(block);
            frames += static_cast<std::int64_t>(got);
            benchmark::DoNotOptimize(block.data());
        } while (got == block.size());
    }
    state.SetItemsProcessed(frames);
}

void BM_VoicePlain(benchmark::State& state) {
    render_notes(state, plain(), std::chrono::milliseconds(500));
}
BENCHMARK(BM_VoicePlain);

void BM_VoicePianoShort(benchmark::State& state) {
    // The decay fade spans the whole note.
    render_notes(state, piano(), std::chrono::milliseconds(500));
}
BENCHMARK(BM_VoicePianoShort);

void BM_VoicePianoLong(benchmark::State& state) {
    render_notes(state, piano(), std::chrono::milliseconds(3000));
}
BENCHMARK(BM_VoicePianoLong);

void BM_VoiceStrings(benchmark::State& state) {
    render_notes(state, strings(), std::chrono::milliseconds(2000));
}
BENCHMARK(BM_VoiceStrings);

void BM_VoiceKick(benchmark::State& state) {
    render_notes(state, kick(), std::chrono::milliseconds(250));
}
BENCHMARK(BM_VoiceKick);

// The voice pulled into a stereo buffer, as layer rendering mixes each note.
void BM_VoicePianoMixed(benchmark::State& state) {
    const Instrument instrument = piano();
    std::vector<float> buffer;
    std::int64_t frames = 0;
    for (auto _ : state) {
        buffer.clear();
        synth::Voice voice = voice_of(instrument, std::chrono::milliseconds(500));
        track::player::voices::mix_mono_into_stereo(buffer, voice, 0, 0.7f, 0.7f);
        frames += static_cast<std::int64_t>(buffer.size() / 2);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_VoicePianoMixed);

}  // namespace
