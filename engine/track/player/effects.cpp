#include "engine/track/player/effects.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace track::player::effects {

namespace {

namespace fx = song::note::effect;

constexpr float two_pi = 6.2831855f;

// max(x, 0) where a NaN gives 0.
float at_least_zero(float x) {
    return x > 0.0f ? x : 0.0f;
}

// max(x, lo) where a NaN gives lo.
float at_least(float x, float lo) {
    return x > lo ? x : lo;
}

// x limited to lo..hi; a NaN gives lo.
float limited(float x, float lo, float hi) {
    if (!(x > lo)) return lo;
    return x < hi ? x : hi;
}

// The length of a delay line of `samples` (a time times fs): its whole part, at least 1 (negative
// and NaN count as 0). A line is never made longer than `cap`, the buffer's length: such a line is
// never read back before the buffer ends, so a longer one would only cost memory.
std::size_t delay_length(float samples, std::size_t cap) {
    std::size_t length = 1;
    if (samples >= 1.0f)
        length = samples < static_cast<float>(cap) ? static_cast<std::size_t>(samples) : cap;
    return std::max<std::size_t>(length, 1);
}

// Smoothing coefficient of a one-pole low-pass at `cutoff` Hz: a = exp(-2pi * max(cutoff, 0) / fs).
float pole(float cutoff, float fs) {
    return std::exp(-two_pi * at_least_zero(cutoff) / fs);
}

void lowpass(std::span<float> buffer, float cutoff, float fs) {
    const float keep = 1.0f - pole(cutoff, fs);
    float left = 0.0f;
    float right = 0.0f;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        left += (buffer[i] - left) * keep;
        right += (buffer[i + 1] - right) * keep;
        buffer[i] = left;
        buffer[i + 1] = right;
    }
}

void highpass(std::span<float> buffer, float cutoff, float fs) {
    const float a = pole(cutoff, fs);
    // a = 1 passes the signal through; leaving it untouched keeps it exact.
    if (a == 1.0f) return;
    float left = 0.0f;
    float right = 0.0f;
    float left_in = 0.0f;
    float right_in = 0.0f;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        const float x_left = buffer[i];
        const float x_right = buffer[i + 1];
        left = a * (left + x_left - left_in);
        right = a * (right + x_right - right_in);
        left_in = x_left;
        right_in = x_right;
        buffer[i] = left;
        buffer[i + 1] = right;
    }
}

float param_cutoff(const std::string& name, float min_cutoff, float max_cutoff,
                   const ParamContext& context) {
    const auto found = context.find(name);
    const float v = found != context.end() ? found->second : 0.0f;
    return at_least_zero(min_cutoff + (max_cutoff - min_cutoff) * v);
}

void echo(std::span<float> buffer, const fx::Echo& e, float fs) {
    const std::size_t frames = buffer.size() / 2;
    const std::size_t length =
        delay_length(at_least_zero(e.delay) * fs, std::max<std::size_t>(frames, 1));
    const float feedback = limited(e.feedback, 0.0f, 0.95f);
    const float mix = limited(e.mix, 0.0f, 1.0f);
    const float dry = 1.0f - mix;
    // Both channels' rings in one, interleaved.
    std::vector<float> ring(2 * length, 0.0f);
    std::size_t p = 0;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        for (std::size_t c = 0; c < 2; ++c) {
            const float x = buffer[i + c];
            const float d = ring[2 * p + c];
            ring[2 * p + c] = feedback * d + x;
            buffer[i + c] = x * dry + d * mix;
        }
        if (++p == length) p = 0;
    }
}

void tremolo(std::span<float> buffer, const fx::Tremolo& t, float fs) {
    const float w = two_pi * t.rate / fs;
    const float depth = limited(t.depth, 0.0f, 1.0f);
    const float floor_gain = 1.0f - depth;
    float phase = 0.0f;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        const float gain = floor_gain + depth * (0.5f + 0.5f * std::sin(phase));
        buffer[i] *= gain;
        buffer[i + 1] *= gain;
        phase += w;
    }
}

void bitcrusher(std::span<float> buffer, const fx::Bitcrusher& b) {
    const int bits = std::clamp<int>(b.bits, 1, 16);
    const float q = static_cast<float>(1u << bits);
    // Dividing by a power of two and multiplying by its reciprocal round the same exact value.
    const float inverse = 1.0f / q;
    for (float& x : buffer) x = std::round(x * q) * inverse;
}

void compressor(std::span<float> buffer, const fx::Compressor& c, float fs) {
    const float attack = at_least(c.attack, 0.0001f);
    const float release = at_least(c.release, 0.0001f);
    const float k_attack = 1.0f - std::exp(-1.0f / (attack * fs));
    const float k_release = 1.0f - std::exp(-1.0f / (release * fs));
    const float threshold = c.threshold;
    float g = 1.0f;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        // The louder side; a NaN side is ignored, and the floor keeps the division finite.
        float peak = 0x1p-23f;
        const float left = std::fabs(buffer[i]);
        const float right = std::fabs(buffer[i + 1]);
        if (left > peak) peak = left;
        if (right > peak) peak = right;
        const float target =
            peak > threshold ? ((peak - threshold) / c.ratio + threshold) / peak : 1.0f;
        const float k = g > target ? k_attack : k_release;
        g += (target - g) * k;
        buffer[i] *= g;
        buffer[i + 1] *= g;
    }
}

void equaliser(std::span<float> buffer, const fx::Eq& e, float fs) {
    const float low_gain = std::pow(10.0f, e.low_db / 20.0f);
    const float high_gain = std::pow(10.0f, e.high_db / 20.0f);
    constexpr float epsilon = 0x1p-23f;
    if (std::fabs(low_gain - 1.0f) < epsilon && std::fabs(high_gain - 1.0f) < epsilon) return;
    const float crossover = (e.low_freq + e.high_freq) / 2.0f;
    const float keep = 1.0f - std::exp(-two_pi * crossover / fs);
    const float difference = low_gain - high_gain;
    float left = 0.0f;
    float right = 0.0f;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        const float x_left = buffer[i];
        const float x_right = buffer[i + 1];
        left += (x_left - left) * keep;
        right += (x_right - right) * keep;
        buffer[i] = x_left * high_gain + left * difference;
        buffer[i + 1] = x_right * high_gain + right * difference;
    }
}

void reverb(std::span<float> buffer, const fx::Reverb& r, float fs) {
    // Mix 0 is the dry signal; skipping the network keeps it exact.
    if (r.mix == 0.0f) return;
    const std::size_t frames = buffer.size() / 2;
    if (frames == 0) return;
    const float scale = 0.9f * r.room_size + 0.1f;
    constexpr std::array<float, 4> base = {1553.0f, 1579.0f, 1597.0f, 1613.0f};
    // Each line holds the left and right channel's samples side by side (the channels' lines are
    // separate; they only share memory), one after another in one allocation.
    std::array<std::size_t, 4> length{};
    std::array<std::size_t, 4> offset{};
    std::array<std::size_t, 4> position{};
    std::size_t total = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        length[k] = delay_length(scale * base[k], frames);
        offset[k] = total;
        total += 2 * length[k];
    }
    std::vector<float> lines(total, 0.0f);

    // The pre-delay ring holds both channels interleaved, an even number of samples.
    std::size_t predelay = 0;
    const float predelay_samples = r.predelay * fs;
    if (predelay_samples >= 2.0f) {
        predelay = predelay_samples < static_cast<float>(2 * frames)
                       ? static_cast<std::size_t>(predelay_samples)
                       : 2 * frames;
        predelay -= predelay % 2;
    }
    std::vector<float> pre(predelay, 0.0f);
    std::size_t pre_position = 0;

    const float g = r.decay / 2.0f;
    const float dry_gain = 1.0f - r.mix;
    const float wet_gain = 0.25f * r.mix;
    std::size_t frame = 0;
    while (frame < frames) {
        // Frames until the next line (or the pre-delay ring) wraps.
        std::size_t run = frames - frame;
        for (std::size_t k = 0; k < 4; ++k) run = std::min(run, length[k] - position[k]);
        if (predelay > 0) run = std::min(run, (predelay - pre_position) / 2);
        float* l1 = lines.data() + offset[0] + 2 * position[0];
        float* l2 = lines.data() + offset[1] + 2 * position[1];
        float* l3 = lines.data() + offset[2] + 2 * position[2];
        float* l4 = lines.data() + offset[3] + 2 * position[3];
        float* ring = pre.data() + pre_position;
        float* x = buffer.data() + 2 * frame;
        for (std::size_t j = 0; j < run; ++j) {
            float input[2] = {x[2 * j], x[2 * j + 1]};
            if (predelay > 0) {
                for (std::size_t c = 0; c < 2; ++c) {
                    const float delayed = ring[2 * j + c];
                    ring[2 * j + c] = input[c];
                    input[c] = delayed;
                }
            }
            for (std::size_t c = 0; c < 2; ++c) {
                const std::size_t at = 2 * j + c;
                const float d1 = l1[at];
                const float d2 = l2[at];
                const float d3 = l3[at];
                const float d4 = l4[at];
                const float u = input[c];
                l1[at] = g * (d1 + d2 + d3 + d4) + u;
                l2[at] = g * (d1 - d2 + d3 - d4) + u;
                l3[at] = g * (d1 + d2 - d3 - d4) + u;
                l4[at] = g * (d1 - d2 - d3 + d4) + u;
                x[at] = x[at] * dry_gain + wet_gain * (d1 + d2 + d3 + d4);
            }
        }
        frame += run;
        for (std::size_t k = 0; k < 4; ++k)
            if ((position[k] += run) == length[k]) position[k] = 0;
        if (predelay > 0 && (pre_position += 2 * run) == predelay) pre_position = 0;
    }
}

}  // namespace

void apply_effects(std::span<float> buffer, const std::vector<song::note::Effect>& effects,
                   std::uint32_t sample_rate, const ParamContext& context) {
    if (buffer.empty()) return;
    const auto fs = static_cast<float>(sample_rate);
    for (const song::note::Effect& effect : effects) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, fx::Lowpass>) {
                    lowpass(buffer, e.cutoff, fs);
                } else if constexpr (std::is_same_v<E, fx::Highpass>) {
                    highpass(buffer, e.cutoff, fs);
                } else if constexpr (std::is_same_v<E, fx::LowpassParam>) {
                    lowpass(buffer, param_cutoff(e.param, e.min_cutoff, e.max_cutoff, context), fs);
                } else if constexpr (std::is_same_v<E, fx::HighpassParam>) {
                    highpass(buffer, param_cutoff(e.param, e.min_cutoff, e.max_cutoff, context),
                             fs);
                } else if constexpr (std::is_same_v<E, fx::Echo>) {
                    echo(buffer, e, fs);
                } else if constexpr (std::is_same_v<E, fx::Tremolo>) {
                    tremolo(buffer, e, fs);
                } else if constexpr (std::is_same_v<E, fx::Bitcrusher>) {
                    bitcrusher(buffer, e);
                } else if constexpr (std::is_same_v<E, fx::Compressor>) {
                    compressor(buffer, e, fs);
                } else if constexpr (std::is_same_v<E, fx::Eq>) {
                    equaliser(buffer, e, fs);
                } else if constexpr (std::is_same_v<E, fx::Reverb>) {
                    reverb(buffer, e, fs);
                } else {
                    // DelaySync and PresetReverb are turned into Echo and Reverb before the
                    // chain runs; unprepared, they do nothing.
                    static_assert(std::is_same_v<E, fx::DelaySync> ||
                                  std::is_same_v<E, fx::PresetReverb>);
                }
            },
            effect);
    }
}

}  // namespace track::player::effects
