#include "engine/track/player/effects.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

namespace fx = song::note::effect;
using song::note::Effect;
using track::player::effects::apply_effects;
using track::player::effects::ParamContext;

constexpr float two_pi = 6.2831855f;

// Interleaves a left channel with a silent right one.
std::vector<float> left_only(const std::vector<float>& left) {
    std::vector<float> buffer;
    for (const float x : left) {
        buffer.push_back(x);
        buffer.push_back(0.0f);
    }
    return buffer;
}

std::vector<float> left_of(const std::vector<float>& buffer) {
    std::vector<float> left;
    for (std::size_t i = 0; i < buffer.size(); i += 2) left.push_back(buffer[i]);
    return left;
}

std::vector<float> processed(std::vector<float> buffer, const Effect& effect,
                             std::uint32_t sample_rate = 44100, const ParamContext& context = {}) {
    apply_effects(buffer, {effect}, sample_rate, context);
    return buffer;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
    return true;
}

// A signal with some awkward samples for the "leaves it unchanged" cases.
std::vector<float> mixed_signal() {
    return {0.5f, -0.25f, 1e-30f, -0.0f, 3.0f, -7.5f, 0.1f, 0.2f, 0.3f, -0.9f};
}

void expect_floats(const std::vector<float>& got, const std::vector<float>& want,
                   const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_FLOAT_EQ(got[i], want[i]) << what << " at " << i;
}

TEST(Effects, NothingToDo) {
    std::vector<float> buffer = mixed_signal();
    apply_effects(buffer, {}, 44100, {});
    EXPECT_TRUE(same_bits(buffer, mixed_signal()));

    std::vector<float> empty;
    apply_effects(empty, {fx::Echo{0.1f, 0.5f, 0.5f}, fx::Reverb{}, fx::Lowpass{100}}, 44100, {});
    EXPECT_TRUE(empty.empty());

    // Unprepared beat-synced delays and preset reverbs are skipped.
    buffer = mixed_signal();
    apply_effects(buffer, {fx::DelaySync{1, 0.5f, 0.5f}, fx::PresetReverb{"hall"}}, 44100, {});
    EXPECT_TRUE(same_bits(buffer, mixed_signal()));
}

TEST(Effects, OnePoleFiltersOnAnImpulse) {
    const float a = std::exp(-two_pi * 1000.0f / 44100.0f);
    const float k = 1.0f - a;
    const std::vector<float> impulse = left_only({1, 0, 0, 0});

    const auto low = processed(impulse, fx::Lowpass{1000});
    expect_floats(left_of(low),
                  {k, k * (1 - k), k * (1 - k) * (1 - k), k * (1 - k) * (1 - k) * (1 - k)},
                  "low-pass");
    const auto high = processed(impulse, fx::Highpass{1000});
    expect_floats(left_of(high), {a, a * (a - 1), a * a * (a - 1), a * a * a * (a - 1)},
                  "high-pass");
    // The silent right channel stays silent: no channel leaks into the other.
    for (std::size_t i = 1; i < low.size(); i += 2) EXPECT_EQ(low[i], 0.0f);

    // No cutoff: the low-pass is silent and the high-pass passes the signal untouched.
    for (const float cutoff : {0.0f, -50.0f, std::numeric_limits<float>::quiet_NaN()}) {
        for (const float s : processed(mixed_signal(), fx::Lowpass{cutoff}))
            EXPECT_EQ(s, 0.0f) << cutoff;
        EXPECT_TRUE(same_bits(processed(mixed_signal(), fx::Highpass{cutoff}), mixed_signal()))
            << cutoff;
    }
}

TEST(Effects, ParameterDrivenFiltersReadTheContext) {
    struct Case {
        const char* name;
        ParamContext context;
        float cutoff;  // the fixed filter it must equal
    };
    const Case cases[] = {
        {"half way", {{"open", 0.5f}}, 300.0f},
        {"absent uses the minimum", {{"other", 1.0f}}, 100.0f},
        {"not limited to 0..1", {{"open", 2.0f}}, 900.0f},
        {"below zero stops at 0 Hz", {{"open", -1.0f}}, 0.0f},
    };
    const std::vector<float> signal = mixed_signal();
    for (const Case& c : cases) {
        EXPECT_TRUE(
            same_bits(processed(signal, fx::LowpassParam{"open", 100, 500}, 44100, c.context),
                      processed(signal, fx::Lowpass{c.cutoff})))
            << c.name;
        EXPECT_TRUE(
            same_bits(processed(signal, fx::HighpassParam{"open", 100, 500}, 44100, c.context),
                      processed(signal, fx::Highpass{c.cutoff})))
            << c.name;
    }
}

TEST(Effects, EchoRings) {
    struct Case {
        const char* name;
        fx::Echo echo;
        std::uint32_t sample_rate;
        std::vector<float> out;
    };
    const Case cases[] = {
        // 0.2 s at 10 Hz: two frames.
        {"two-frame delay", {0.2f, 0.5f, 0.5f}, 10, {0.5f, 0, 0.5f, 0, 0.25f, 0}},
        {"delay 0 is one frame",
         {0.0f, 0.5f, 0.5f},
         10,
         {0.5f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f}},
        {"feedback above 0.95",
         {0.0f, 3.0f, 0.5f},
         10,
         {0.5f, 0.5f, 0.475f, 0.45125f, 0.4286875f, 0.40725312f}},
        {"mix above 1 is wet only", {0.1f, 0.0f, 4.0f}, 10, {0, 1, 0, 0, 0, 0}},
        {"negative mix is dry only", {0.1f, 0.5f, -1.0f}, 10, {1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        expect_floats(left_of(processed(left_only({1, 0, 0, 0, 0, 0}), c.echo, c.sample_rate)),
                      c.out, c.name);

    // A delay longer than the buffer never comes back within it: only the dry part is heard, and
    // no line of absurd length is made.
    const auto far = processed(left_only({1, 0.5f, -1}),
                               fx::Echo{std::numeric_limits<float>::infinity(), 0.5f, 0.25f});
    EXPECT_EQ(left_of(far), (std::vector<float>{0.75f, 0.375f, -0.75f}));
}

TEST(Effects, TremoloGain) {
    // 1 Hz at 4 frames per second: a quarter cycle per frame.
    const std::vector<float> ones = {1, 1, 1, 1, 1, 1};
    expect_floats(processed(ones, fx::Tremolo{1, 1}, 4), {0.5f, 0.5f, 1, 1, 0.5f, 0.5f},
                  "full depth");
    expect_floats(processed(ones, fx::Tremolo{1, 0.5f}, 4), {0.75f, 0.75f, 1, 1, 0.75f, 0.75f},
                  "half depth");
    expect_floats(processed(ones, fx::Tremolo{1, 5}, 4), {0.5f, 0.5f, 1, 1, 0.5f, 0.5f},
                  "depth above 1");
    EXPECT_TRUE(same_bits(processed(mixed_signal(), fx::Tremolo{3, 0}), mixed_signal()));
}

TEST(Effects, BitCrusherRoundsHalvesAwayFromZero) {
    struct Case {
        std::uint8_t bits;
        float in, out;
    };
    const Case cases[] = {
        {1, 0.2f, 0.0f},
        {1, 0.25f, 0.5f},
        {1, -0.8f, -1.0f},
        {1, -0.25f, -0.5f},
        {1, 0.75f, 1.0f},
        {0, 0.3f, 0.5f},
        {3, 0.3f, 0.25f},
        {3, -0.0625f, -0.125f},
        {16, 1.0f / 3.0f, 21845.0f / 65536.0f},
        {40, 1.0f / 3.0f, 21845.0f / 65536.0f},
        {2, 100.0f, 100.0f},
    };
    for (const Case& c : cases) {
        const auto out = processed({c.in, -c.in}, fx::Bitcrusher{c.bits});
        EXPECT_EQ(out[0], c.out) << int{c.bits} << " bits, " << c.in;
        EXPECT_EQ(out[1], -c.out) << int{c.bits} << " bits, " << -c.in;
    }
}

TEST(Effects, CompressorFollowsThePeak) {
    // Never above the threshold: untouched.
    const std::vector<float> quiet = {0.4f, -0.3f, 0.0f, 0.49f, -0.5f, 0.1f};
    EXPECT_TRUE(same_bits(processed(quiet, fx::Compressor{0.5f, 4, 0.01f, 0.1f}), quiet));

    // A steady peak of 1 over threshold 0.5 at ratio 2 pulls the gain towards 0.75 at the attack
    // rate; an attack of 0 counts as 0.0001 s.
    const float k_attack = 1.0f - std::exp(-1.0f / (0.0001f * 44100.0f));
    std::vector<float> loud;
    for (int i = 0; i < 400; ++i) {
        loud.push_back(i % 2 == 0 ? 1.0f : 0.5f);
        loud.push_back(i % 2 == 0 ? -0.25f : -1.0f);
    }
    const auto out = processed(loud, fx::Compressor{0.5f, 2, 0.0f, 0.1f});
    const float g0 = 1.0f + (0.75f - 1.0f) * k_attack;
    EXPECT_FLOAT_EQ(out[0], g0);
    EXPECT_FLOAT_EQ(out[1], -0.25f * g0);
    const float g1 = g0 + (0.75f - g0) * k_attack;
    EXPECT_FLOAT_EQ(out[3], -g1);
    EXPECT_NEAR(out[796], 0.75f, 1e-5f);
    EXPECT_TRUE(same_bits(out, processed(loud, fx::Compressor{0.5f, 2, 0.0001f, 0.1f})));

    // A NaN side does not count towards the peak.
    const auto nan_left = processed({std::nanf(""), 1.0f}, fx::Compressor{0.5f, 2, 0.0f, 0.1f});
    EXPECT_TRUE(std::isnan(nan_left[0]));
    EXPECT_FLOAT_EQ(nan_left[1], g0);

    // Falling back below the threshold the gain recovers at the release rate.
    const float k_release = 1.0f - std::exp(-1.0f / (0.1f * 44100.0f));
    const auto recover = processed({1, 1, 0.1f, 0.1f}, fx::Compressor{0.5f, 2, 0.0f, 0.1f});
    EXPECT_FLOAT_EQ(recover[2], 0.1f * (g0 + (1.0f - g0) * k_release));
}

TEST(Effects, EqualiserSplitsAtTheCrossover) {
    // 0 dB on both bands: bit-for-bit unchanged, whatever the signal.
    std::vector<float> odd = mixed_signal();
    odd.push_back(std::numeric_limits<float>::quiet_NaN());
    odd.push_back(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(same_bits(processed(odd, fx::Eq{0, 0, 300, 3000}), odd));

    // +6 dB low (x2), -6 dB high (x0.5): a steady signal ends up doubled, and the first frame is
    // x * high + low-passed x * (low - high).
    const float low = std::pow(10.0f, 6.0206f / 20.0f);
    const float high = std::pow(10.0f, -6.0206f / 20.0f);
    const float k = 1.0f - std::exp(-two_pi * 1650.0f / 44100.0f);
    const std::vector<float> steady(2000, 1.0f);
    const auto out = processed(steady, fx::Eq{6.0206f, -6.0206f, 300, 3000});
    EXPECT_FLOAT_EQ(out[0], high + k * (low - high));
    EXPECT_NEAR(out[1998], 2.0f, 1e-4f);
}

TEST(Effects, ReverbLinesAndMix) {
    // Mix 0: exactly the dry signal.
    EXPECT_TRUE(
        same_bits(processed(mixed_signal(), fx::Reverb{0.5f, 0.7f, 0.0f, 0.01f}), mixed_signal()));

    // With no feedback and a fully wet mix an impulse comes back once from each line, at a
    // quarter each; the lines are (0.9 room size + 0.1) times 1553, 1579, 1597 and 1613 frames.
    struct Lines {
        float room_size;
        std::array<std::size_t, 4> echoes;
    };
    constexpr std::size_t length = 1700;
    std::vector<float> impulse(2 * length, 0.0f);
    impulse[0] = 1.0f;
    for (const Lines& lines : {Lines{0.0f, {155, 157, 159, 161}}, Lines{0.5f, {854, 868, 878, 887}},
                               Lines{1.0f, {1553, 1579, 1597, 1613}}}) {
        const auto out = processed(impulse, fx::Reverb{lines.room_size, 0.0f, 1.0f, 0.0f});
        for (std::size_t frame = 0; frame < length; ++frame) {
            const bool echo = std::ranges::find(lines.echoes, frame) != lines.echoes.end();
            EXPECT_EQ(out[2 * frame], echo ? 0.25f : 0.0f) << lines.room_size << " at " << frame;
            EXPECT_EQ(out[2 * frame + 1], 0.0f) << lines.room_size << " at " << frame;
        }
    }

    // With decay 0.5 (line gain 0.25) line 1's second pass adds 0.25 * 0.25 at frame 310.
    const auto ringing = processed(impulse, fx::Reverb{0.0f, 0.5f, 1.0f, 0.0f});
    EXPECT_EQ(ringing[2 * 310], 0.0625f);

    // A pre-delay of 22.05 or 22.93 samples is cut to 22 interleaved samples: 11 frames.
    for (const float predelay : {0.0005f, 0.00052f}) {
        const auto delayed = processed(impulse, fx::Reverb{0.0f, 0.0f, 1.0f, predelay});
        EXPECT_EQ(delayed[2 * 155], 0.0f) << predelay;
        EXPECT_EQ(delayed[2 * (155 + 11)], 0.25f) << predelay;
    }

    // Lines longer than the buffer never come back within it: only the dry part remains.
    const auto huge = processed(left_only({1, -1, 0.5f}), fx::Reverb{1e9f, 0.5f, 0.5f, 1e9f});
    EXPECT_EQ(left_of(huge), (std::vector<float>{0.5f, -0.5f, 0.25f}));
}

TEST(Effects, ChainRunsInWrittenOrder) {
    const std::vector<float> signal = left_only({0.3f, -0.2f, 0.6f, 0.1f, -0.7f, 0.4f});
    const Effect crush = fx::Bitcrusher{1};
    const Effect echo = fx::Echo{0.1f, 0.5f, 0.5f};
    std::vector<float> chained = signal;
    apply_effects(chained, {crush, echo}, 10, {});
    EXPECT_TRUE(same_bits(chained, processed(processed(signal, crush, 10), echo, 10)));
    EXPECT_FALSE(same_bits(chained, processed(processed(signal, echo, 10), crush, 10)));
}

}  // namespace
