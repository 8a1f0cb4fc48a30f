/*
 * Checks the stateful effect chain against apply_effects, which processes a whole buffer in one
 * call and serves as the reference. A chain has to give the same samples bit for bit however the
 * signal is cut into blocks, after being copied midway, after a reset, and after skipping ahead
 * where it reports that it needs no history. Buffers are interleaved stereo and processed in
 * place, so frame n sits at samples 2n and 2n + 1, and the tests double every frame count before
 * slicing. The last test bounds the memory held by the delay lines.
 */
#include "engine/track/player/effect_chain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace fx = song::note::effect;
using song::note::Effect;
using track::player::effects::apply_effects;
using track::player::effects::EffectChain;
using track::player::effects::ParamContext;

// At 44100 Hz this is about 0.2 s, so an echo of 0.11 s (4851 frames) is heard while one of 5 s
// never comes back.
constexpr std::size_t signal_frames = 9000;

// Two different channels: a swept tone with bursts of noise, loud enough to drive the compressor,
// then silence for the delay lines and the reverb to ring into.
std::vector<float> test_signal() {
    std::vector<float> buffer(2 * signal_frames, 0.0f);
    std::uint32_t noise = 12345;
    // Only the first 6000 frames are filled; the rest keep the zeros from the constructor.
    for (std::size_t n = 0; n < signal_frames * 2 / 3; ++n) {
        // A fixed seed and unsigned arithmetic, which wraps by definition, make the noise the same
        // on every run.
        noise = noise * 1103515245u + 12345u;
        // The upper 16 bits run from 0 to 65535, which maps to -1 up to just below 1.
        const float hiss = static_cast<float>(noise >> 16) / 32768.0f - 1.0f;
        const float t = static_cast<float>(n);
        // Loud and quiet stretches of 700 frames alternate, so a compressor has to both attack and
        // release.
        const float burst = (n / 700) % 2 == 0 ? 0.9f : 0.2f;
        buffer[2 * n] = burst * std::sin(t * (0.01f + t * 1e-6f)) + 0.1f * hiss;
        buffer[2 * n + 1] = 0.5f * std::sin(t * 0.13f) - 0.05f * hiss;
    }
    return buffer;
}

struct ChainCase {
    const char* name;
    std::vector<Effect> effects;
};

// Every kind of stage, alone and chained, with delay lines shorter and longer than the blocks,
// rings that wrap several times, and lines capped by the signal's length.
std::vector<ChainCase> chain_cases() {
    // At 44100 Hz the short echo is about 132 frames, less than a block of 256, and its ring wraps
    // dozens of times over the signal. A stage that handles at most one wrap per block would fail
    // here.
    return {
        {"lowpass", {fx::Lowpass{800}}},
        {"highpass", {fx::Highpass{2500}}},
        {"parameter lowpass", {fx::LowpassParam{"open", 200, 4000}}},
        {"parameter highpass", {fx::HighpassParam{"open", 100, 1000}}},
        {"short echo", {fx::Echo{0.003f, 0.6f, 0.5f}}},
        {"long echo", {fx::Echo{0.11f, 0.9f, 0.4f}}},
        {"echo past the end", {fx::Echo{5.0f, 0.5f, 0.5f}}},
        {"tremolo", {fx::Tremolo{7, 0.6f}}},
        {"bitcrusher", {fx::Bitcrusher{3}}},
        {"compressor", {fx::Compressor{0.3f, 4, 0.002f, 0.05f}}},
        {"slow compressor", {fx::Compressor{0.1f, 10, 0.05f, 0.3f}}},
        {"equaliser", {fx::Eq{6, -4, 200, 2000}}},
        {"reverb", {fx::Reverb{0.7f, 0.8f, 0.4f, 0}}},
        {"reverb with pre-delay", {fx::Reverb{0.2f, 0.6f, 0.5f, 0.021f}}},
        {"reverb pre-delay past the end", {fx::Reverb{1, 0.9f, 0.5f, 1.0f}}},
        {"chain",
         {fx::Compressor{0.4f, 3}, fx::Echo{0.05f, 0.5f, 0.3f}, fx::Tremolo{3, 0.4f},
          fx::Reverb{0.5f, 0.7f, 0.3f, 0.01f}, fx::Eq{2, -3}, fx::Bitcrusher{8}}},
    };
}

// The signal run through a fresh chain in blocks of the given sizes, used in turn.
std::vector<float> in_blocks(const std::vector<Effect>& effects, const std::vector<float>& input,
                             const std::vector<std::size_t>& sizes, const ParamContext& context) {
    std::vector<float> buffer = input;
    // The last argument is the total length in frames, not samples, and it limits how long the
    // delay lines may grow.
    EffectChain chain(effects, 44100, context, buffer.size() / 2);
    std::size_t frame = 0;
    for (std::size_t k = 0; frame < buffer.size() / 2; ++k) {
        // The last block is cut to what is left: blocks of 4096 run as 4096, 4096 and 808 frames.
        const std::size_t n = std::min(sizes[k % sizes.size()], buffer.size() / 2 - frame);
        chain.process(std::span<float>(buffer).subspan(2 * frame, 2 * n));
        frame += n;
    }
    return buffer;
}

std::vector<float> whole(const std::vector<Effect>& effects, const std::vector<float>& input,
                         const ParamContext& context) {
    std::vector<float> buffer = input;
    apply_effects(buffer, effects, 44100, context);
    return buffer;
}

// The first sample index where the two differ in their bits, or -1.
long first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    // Different lengths count as a difference at index 0, so they cannot pass for -1.
    if (a.size() != b.size()) return 0;
    // Comparing bits is stricter than ==: 0.0 and -0.0 differ, while a NaN equals another with the
    // same bits.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]))
            return static_cast<long>(i);
    return -1;
}

TEST(EffectChain, BlocksOfAnySizeGiveTheWholeBuffersSamples) {
    const std::vector<float> input = test_signal();
    // With 0.35 the parameter low-pass sits at 200 + 0.35 * 3800 = 1530 Hz and the high-pass at
    // 100 + 0.35 * 900 = 415 Hz.
    const ParamContext context = {{"open", 0.35f}};
    // Covers single frames, sizes that do not divide the signal, the whole signal in one block,
    // and a mixture used in turn.
    const std::vector<std::vector<std::size_t>> block_sizes = {
        {1}, {7}, {256}, {4096}, {signal_frames + 1}, {3, 500, 1, 1601, 64}};
    for (const ChainCase& c : chain_cases()) {
        const std::vector<float> want = whole(c.effects, input, context);
        // The effect changed something, so a wrong state shows.
        ASSERT_GE(first_difference(want, input), 0) << c.name;
        for (const auto& sizes : block_sizes)
            EXPECT_EQ(first_difference(in_blocks(c.effects, input, sizes, context), want), -1)
                << c.name << ", blocks of " << sizes.front() << (sizes.size() > 1 ? " etc." : "");
    }
}

TEST(EffectChain, ACopyContinuesAsTheOriginalAndResetStartsAfresh) {
    const std::vector<float> input = test_signal();
    for (const ChainCase& c : chain_cases()) {
        // With an empty context the parameter filters fall back to their minimum cutoffs, 200 and
        // 100 Hz.
        const std::vector<float> want = whole(c.effects, input, {});
        for (const std::size_t at : {std::size_t{1}, std::size_t{2500}, std::size_t{6000}}) {
            std::vector<float> buffer = input;
            std::span<float> all(buffer);
            EffectChain chain(c.effects, 44100, {}, signal_frames);
            chain.process(all.first(2 * at));
            // Has to be taken after the first part and before the original moves on, so that it
            // holds the state at exactly this frame. It then finishes the same buffer, whose first
            // part is already processed.
            EffectChain copy = chain;
            // The original runs on over other input: the copy must not share its state.
            std::vector<float> elsewhere(2 * 3000, 0.25f);
            chain.process(elsewhere);
            copy.process(all.subspan(2 * at));
            EXPECT_EQ(first_difference(buffer, want), -1) << c.name << ", copied at " << at;

            // Processing overwrote the buffer, so the input is restored first. By now the chain
            // has run over at + 3000 frames, and anything reset() left behind would show from the
            // start.
            buffer = input;
            chain.reset();
            chain.process(buffer);
            EXPECT_EQ(first_difference(buffer, want), -1) << c.name << ", after reset";
        }
    }
}

TEST(EffectChain, OnlyBitCrushersAndTremolosSkipWithoutInput) {
    const std::vector<float> input = test_signal();
    struct Case {
        const char* name;
        std::vector<Effect> effects;
        bool history_free;
    };
    const std::vector<Case> cases = {
        {"none", {}, true},
        {"tremolo and crusher", {fx::Tremolo{5, 0.7f}, fx::Bitcrusher{4}}, true},
        {"two tremolos", {fx::Tremolo{2, 0.3f}, fx::Tremolo{11, 0.5f}}, true},
        // Effects that change nothing get no stage.
        {"flat equaliser and dry reverb", {fx::Eq{0, 0}, fx::Reverb{0.5f, 0.5f, 0, 0}}, true},
        {"lowpass", {fx::Lowpass{500}}, false},
        {"tremolo then echo", {fx::Tremolo{5, 0.7f}, fx::Echo{0.01f, 0.3f, 0.3f}}, false},
        {"compressor", {fx::Compressor{0.5f, 2}}, false},
        {"reverb", {fx::Reverb{}}, false},
    };
    for (const Case& c : cases) {
        EffectChain chain(c.effects, 44100, {}, signal_frames);
        // A single stage with memory, such as the echo after a tremolo, makes the whole chain
        // depend on its history.
        EXPECT_EQ(chain.history_free(), c.history_free) << c.name;
        if (!c.history_free) continue;
        const std::vector<float> want = whole(c.effects, input, {});
        for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{4321}}) {
            EffectChain skipping(c.effects, 44100, {}, signal_frames);
            // A tremolo's gain depends on its position in time, so skipping must advance it just
            // as processing that many frames would. The tail is then compared with the reference
            // from the same frame on.
            skipping.skip(at);
            std::vector<float> tail(input.begin() + static_cast<long>(2 * at), input.end());
            skipping.process(tail);
            EXPECT_TRUE(std::equal(
                tail.begin(), tail.end(), want.begin() + static_cast<long>(2 * at),
                [](float a, float b) {
                    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
                }))
                << c.name << ", skipped " << at;
        }
    }
}

TEST(EffectChain, StateGrowsWithTheDelayLinesButNotPastTheLayer) {
    const auto bytes = [](std::vector<Effect> effects, std::uint64_t frames) {
        return EffectChain(effects, 44100, {}, frames).state_bytes();
    };
    // A chain with one small filter is the baseline, so the bounds below measure the delay lines.
    // One second of echo adds 2 * 44100 floats, or 352800 bytes.
    const std::size_t plain = bytes({fx::Lowpass{100}}, 100000);
    // A one-second echo holds a second of both channels.
    EXPECT_GE(bytes({fx::Echo{1, 0.5f, 0.5f}}, 100000), plain + 2 * 44100 * sizeof(float));
    // In a layer of 1000 frames no line is longer than the layer.
    EXPECT_LE(bytes({fx::Echo{1, 0.5f, 0.5f}}, 1000), plain + 2 * 1000 * sizeof(float));
    // At room size 1 the lines are 1553 frames and more, and the pre-delay is 44100 interleaved
    // samples, so all of them meet the cap. Four lines and the pre-delay, two channels and 1000
    // frames allow 10000 floats above the baseline.
    EXPECT_LE(bytes({fx::Reverb{1, 0.5f, 0.5f, 1}}, 1000),
              plain + (4 + 1) * 2 * 1000 * sizeof(float));
    // Four lines per channel and one second of pre-delay for both channels together.
    EXPECT_GE(bytes({fx::Reverb{1, 0.5f, 0.5f, 1}}, 100000),
              plain + (2 * (1553 + 1579 + 1597 + 1613) + 44100) * sizeof(float));
}

}  // namespace
