/*
 * Turns a list of effects into a row of stages and runs interleaved stereo blocks through them in
 * place. The constructor works out the coefficients and buffer sizes once; process then hands the
 * same block to each stage in turn, so one stage's output is the next one's input. Filter
 * memories, ring positions and phases stay in the stages between calls, so blocks must arrive in
 * playing order. reset clears that state, and skip moves it ahead without audio where history_free
 * allows it.
 */
#include "engine/track/player/effect_chain.hpp"

#include <algorithm>
#include <cmath>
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
    // Written as a negated "greater than" because each comparison with NaN is false; x <= lo would
    // let a NaN through.
    if (!(x > lo)) return lo;
    return x < hi ? x : hi;
}

// The length of a delay line of `samples` (a time times fs): its whole part, at least 1 (negative
// and NaN count as 0), and never more than `cap`, the layer's length.
std::size_t delay_length(float samples, std::size_t cap) {
    std::size_t length = 1;
    // The size is compared as a float before the cast, since casting a float too large for the
    // integer type is undefined. With a cap of 10000, 24000.7 gives 10000; with a cap of 48000 it
    // gives 24000. NaN fails the first test and leaves 1.
    if (samples >= 1.0f)
        length = samples < static_cast<float>(cap) ? static_cast<std::size_t>(samples) : cap;
    // A cap of 0 could still have produced 0 here; the rings need at least one frame to wrap on.
    return std::max<std::size_t>(length, 1);
}

// Smoothing coefficient of a one-pole low-pass at `cutoff` Hz: a = exp(-2pi * max(cutoff, 0) / fs).
float pole(float cutoff, float fs) {
    // 1000 Hz at 48000 gives exp(-0.131), about 0.877. A cutoff of 0 gives exactly 1, which
    // highpass relies on.
    return std::exp(-two_pi * at_least_zero(cutoff) / fs);
}

float param_cutoff(const std::string& name, float min_cutoff, float max_cutoff,
                   const ParamContext& context) {
    // A parameter missing from the context counts as 0 and so gives min_cutoff. The value is not
    // limited to 0..1: for a range of 200 to 2000, 0.5 gives 1100 and 2 gives 3800. It is read
    // only while the chain is built, so later changes to the context do not reach the stage.
    const auto found = context.find(name);
    const float v = found != context.end() ? found->second : 0.0f;
    return at_least_zero(min_cutoff + (max_cutoff - min_cutoff) * v);
}

std::vector<Stage> lowpass(float cutoff, float fs) {
    // The stage stores the share of each new sample it takes in, 1 - a. At cutoff 0 that share is
    // 0 and a cleared filter stays silent.
    return {stage::Lowpass{1.0f - pole(cutoff, fs)}};
}

std::vector<Stage> highpass(float cutoff, float fs) {
    const float a = pole(cutoff, fs);
    // a = 1 passes the signal through; leaving it untouched keeps it exact.
    if (a == 1.0f) return {};
    return {stage::Highpass{a}};
}

std::vector<Stage> echo(const fx::Echo& e, float fs, std::size_t frames) {
    stage::Echo s;
    // The length counts frames. It is capped at the layer's length because a longer delay would
    // not be heard before the layer ends, and the cap bounds the memory.
    s.length = delay_length(at_least_zero(e.delay) * fs, std::max<std::size_t>(frames, 1));
    // Two floats per frame, left and right side by side, starting silent.
    s.ring.assign(2 * s.length, 0.0f);
    // Staying below 1 makes the repeats die away: at 0.95 the tenth pass is down to about 0.6.
    s.feedback = limited(e.feedback, 0.0f, 0.95f);
    s.mix = limited(e.mix, 0.0f, 1.0f);
    s.dry = 1.0f - s.mix;
    return {std::move(s)};
}

std::vector<Stage> tremolo(const fx::Tremolo& t, float fs) {
    stage::Tremolo s;
    // Radians per frame: 5 Hz at 48000 gives about 0.00065.
    s.step = two_pi * t.rate / fs;
    s.depth = limited(t.depth, 0.0f, 1.0f);
    // The lowest gain of the swing: a depth of 0.4 moves the gain between 0.6 and 1.
    s.floor_gain = 1.0f - s.depth;
    return {s};
}

std::vector<Stage> bitcrusher(const fx::Bitcrusher& b) {
    // The limit keeps the shift defined and the level count exact as a float. With 3 bits q is 8,
    // so samples land on multiples of 0.125.
    const int bits = std::clamp<int>(b.bits, 1, 16);
    const float q = static_cast<float>(1u << bits);
    // Dividing by a power of two and multiplying by its reciprocal round the same exact value.
    return {stage::Bitcrusher{q, 1.0f / q}};
}

std::vector<Stage> compressor(const fx::Compressor& c, float fs) {
    // The floor, which also replaces NaN, keeps the divisions below away from zero.
    const float attack = at_least(c.attack, 0.0001f);
    const float release = at_least(c.release, 0.0001f);
    stage::Compressor s;
    s.threshold = c.threshold;
    s.ratio = c.ratio;
    // The share of the remaining distance to the target gain covered in one frame. An attack of
    // 0.01 s at 48000 gives about 0.0021, and after that time about 37% of the distance is left.
    s.k_attack = 1.0f - std::exp(-1.0f / (attack * fs));
    s.k_release = 1.0f - std::exp(-1.0f / (release * fs));
    return {s};
}

std::vector<Stage> equaliser(const fx::Eq& e, float fs) {
    // Decibels to a linear factor: -20 dB gives 0.1, 0 dB gives 1.
    const float low_gain = std::pow(10.0f, e.low_db / 20.0f);
    const float high_gain = std::pow(10.0f, e.high_db / 20.0f);
    constexpr float epsilon = 0x1p-23f;
    // Both gains this close to 1 would change the signal by no more than rounding, so no stage is
    // added.
    if (std::fabs(low_gain - 1.0f) < epsilon && std::fabs(high_gain - 1.0f) < epsilon) return {};
    // There is a single split point, halfway between the two frequencies: 200 and 4000 give 2100.
    const float crossover = (e.low_freq + e.high_freq) / 2.0f;
    stage::Equaliser s;
    s.keep = 1.0f - std::exp(-two_pi * crossover / fs);
    s.high_gain = high_gain;
    // Storing the difference lets run form low * low_gain + (x - low) * high_gain as x * high_gain
    // + low * difference.
    s.difference = low_gain - high_gain;
    return {s};
}

std::vector<Stage> reverb(const fx::Reverb& r, float fs, std::size_t frames) {
    // Mix 0 is the dry signal; skipping the network keeps it exact.
    if (r.mix == 0.0f) return {};
    stage::Reverb s;
    // Room size 0 still leaves a tenth of the full line lengths, and 1 gives the full ones. The
    // four base lengths are different primes, so the echoes of the lines rarely coincide.
    const float scale = 0.9f * r.room_size + 0.1f;
    constexpr std::array<float, 4> base = {1553.0f, 1579.0f, 1597.0f, 1613.0f};
    std::size_t total = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        s.length[k] = delay_length(scale * base[k], frames);
        // All four lines share one buffer, back to back; offsets count floats while lengths count
        // frames. At room size 1, with a long enough layer, the offsets are 0, 3106, 6264 and
        // 9458, and the total is 12684.
        s.offset[k] = total;
        total += 2 * s.length[k];
    }
    s.lines.assign(total, 0.0f);

    // The pre-delay ring holds both channels interleaved, an even number of samples.
    std::size_t predelay = 0;
    const float predelay_samples = r.predelay * fs;
    // Fewer than two floats can't hold a stereo frame; the ring then stays empty and run bypasses
    // it.
    if (predelay_samples >= 2.0f) {
        predelay = predelay_samples < static_cast<float>(2 * frames)
                       ? static_cast<std::size_t>(predelay_samples)
                       : 2 * frames;
        // 961 becomes 960. An odd size would swap left and right on each wrap, and the position,
        // which moves in twos, would miss the end.
        predelay -= predelay % 2;
    }
    s.pre.assign(predelay, 0.0f);
    // Each output of the mixing step adds four values with signs, which doubles the overall level;
    // the half cancels that, so decay alone sets how much survives a pass.
    s.g = r.decay / 2.0f;
    s.dry_gain = 1.0f - r.mix;
    s.wet_gain = 0.25f * r.mix;
    return {std::move(s)};
}

void run(stage::Lowpass& s, std::span<float> buffer) {
    const float keep = s.keep;
    float left = s.left;
    float right = s.right;
    // The loop bound leaves an unpaired last sample untouched. State is kept in locals during the
    // loop and written back afterwards, so the next block continues where this one stopped.
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        // With keep 0.25 a constant input of 1 gives 0.25, then 0.4375, approaching 1.
        left += (buffer[i] - left) * keep;
        right += (buffer[i + 1] - right) * keep;
        buffer[i] = left;
        buffer[i + 1] = right;
    }
    s.left = left;
    s.right = right;
}

void run(stage::Highpass& s, std::span<float> buffer) {
    const float a = s.a;
    float left = s.left;
    float right = s.right;
    float left_in = s.left_in;
    float right_in = s.right_in;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        // The inputs are copied first because the buffer is overwritten in place and the next
        // frame needs them for its difference.
        const float x_left = buffer[i];
        const float x_right = buffer[i + 1];
        // Only changes in the input feed the output: with a = 0.9 a constant 1 gives 0.9, 0.81 and
        // so on towards 0.
        left = a * (left + x_left - left_in);
        right = a * (right + x_right - right_in);
        left_in = x_left;
        right_in = x_right;
        buffer[i] = left;
        buffer[i + 1] = right;
    }
    s.left = left;
    s.right = right;
    s.left_in = left_in;
    s.right_in = right_in;
}

void run(stage::Echo& s, std::span<float> buffer) {
    float* const ring = s.ring.data();
    const std::size_t length = s.length;
    const float feedback = s.feedback;
    const float mix = s.mix;
    const float dry = s.dry;
    std::size_t p = s.position;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        for (std::size_t c = 0; c < 2; ++c) {
            const float x = buffer[i + c];
            // Read before the slot is overwritten: it holds what was stored `length` frames ago.
            const float d = ring[2 * p + c];
            // The ring takes the input at full level, and mix applies only to the output. A single
            // 1 with feedback 0.5 and mix 0.4 comes out as 0.6 at once, 0.4 after one length and
            // 0.2 after two.
            ring[2 * p + c] = feedback * d + x;
            buffer[i + c] = x * dry + d * mix;
        }
        if (++p == length) p = 0;
    }
    s.position = p;
}

// One frame's step of the tremolo's phase, kept below 2pi: unwrapped, its float spacing would
// grow with time and the rate drift. Taking out 2pi once is exact while the phase is below 4pi.
inline float advance(float phase, float step) {
    phase += step;
    // The floor takes out several turns at once, should a single step exceed 2pi.
    if (phase >= two_pi) phase -= two_pi * std::floor(phase / two_pi);
    return phase;
}

void run(stage::Tremolo& s, std::span<float> buffer) {
    const float step = s.step;
    const float depth = s.depth;
    const float floor_gain = s.floor_gain;
    float phase = s.phase;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        // The sine is mapped to 0..1, so the gain starts at the middle of its swing at phase 0:
        // 0.8 for a depth of 0.4. Both sides share the gain, which keeps the stereo balance.
        const float gain = floor_gain + depth * (0.5f + 0.5f * std::sin(phase));
        buffer[i] *= gain;
        buffer[i + 1] *= gain;
        phase = advance(phase, step);
    }
    s.phase = phase;
}

void run(const stage::Bitcrusher& s, std::span<float> buffer) {
    const float levels = s.levels;
    const float inverse = s.inverse;
    // No frame depends on another, so the stage is const here. Values outside -1..1 are rounded
    // too, not clipped: at 8 levels 0.3 becomes 0.25 and 1.5 stays 1.5.
    for (float& x : buffer) x = std::round(x * levels) * inverse;
}

void run(stage::Compressor& s, std::span<float> buffer) {
    const float threshold = s.threshold;
    const float ratio = s.ratio;
    const float k_attack = s.k_attack;
    const float k_release = s.k_release;
    float g = s.gain;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        // The louder side; a NaN side is ignored, and the floor keeps the division finite.
        float peak = 0x1p-23f;
        const float left = std::fabs(buffer[i]);
        const float right = std::fabs(buffer[i + 1]);
        if (left > peak) peak = left;
        if (right > peak) peak = right;
        // Above the threshold only 1/ratio of the excess is kept. A peak of 1 with threshold 0.5
        // and ratio 4 should come out as 0.625, so that is the target gain.
        const float target =
            peak > threshold ? ((peak - threshold) / ratio + threshold) / peak : 1.0f;
        // A gain that has to fall moves at the attack speed, one that may rise at the release
        // speed.
        const float k = g > target ? k_attack : k_release;
        // The gain moves towards its target without looking ahead, so the start of a sudden peak
        // passes almost unreduced.
        g += (target - g) * k;
        buffer[i] *= g;
        buffer[i + 1] *= g;
    }
    s.gain = g;
}

void run(stage::Equaliser& s, std::span<float> buffer) {
    const float keep = s.keep;
    const float high_gain = s.high_gain;
    const float difference = s.difference;
    float left = s.left;
    float right = s.right;
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        const float x_left = buffer[i];
        const float x_right = buffer[i + 1];
        left += (x_left - left) * keep;
        right += (x_right - right) * keep;
        // left holds the low band, so this is the low part times low_gain plus the rest times
        // high_gain.
        buffer[i] = x_left * high_gain + left * difference;
        buffer[i + 1] = x_right * high_gain + right * difference;
    }
    s.left = left;
    s.right = right;
}

void run(stage::Reverb& s, std::span<float> buffer) {
    const std::size_t frames = buffer.size() / 2;
    const std::size_t predelay = s.pre.size();
    const float g = s.g;
    const float dry_gain = s.dry_gain;
    const float wet_gain = s.wet_gain;
    std::size_t frame = 0;
    // Works in stretches in which no ring wraps, so the inner loop needs no wrap test. Positions
    // stay below their lengths, hence each stretch has at least one frame and the loop ends.
    while (frame < frames) {
        // Frames until the next line (or the pre-delay ring) wraps.
        std::size_t run = frames - frame;
        for (std::size_t k = 0; k < 4; ++k) run = std::min(run, s.length[k] - s.position[k]);
        if (predelay > 0) run = std::min(run, (predelay - s.pre_position) / 2);
        float* l1 = s.lines.data() + s.offset[0] + 2 * s.position[0];
        float* l2 = s.lines.data() + s.offset[1] + 2 * s.position[1];
        float* l3 = s.lines.data() + s.offset[2] + 2 * s.position[2];
        float* l4 = s.lines.data() + s.offset[3] + 2 * s.position[3];
        // pre_position counts floats, unlike the line positions, which count frames and are
        // doubled above.
        float* ring = s.pre.data() + s.pre_position;
        float* x = buffer.data() + 2 * frame;
        for (std::size_t j = 0; j < run; ++j) {
            float input[2] = {x[2 * j], x[2 * j + 1]};
            if (predelay > 0) {
                for (std::size_t c = 0; c < 2; ++c) {
                    // Swaps the new sample for the delayed one, so the lines below are fed late
                    // while the dry signal in x stays on time.
                    const float delayed = ring[2 * j + c];
                    ring[2 * j + c] = input[c];
                    input[c] = delayed;
                }
            }
            for (std::size_t c = 0; c < 2; ++c) {
                const std::size_t at = 2 * j + c;
                // All four outputs are read before a line is written, because each new value mixes
                // all of them.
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
        // A stretch ends at the nearest wrap at the latest, so a position can reach its length but
        // not pass it, and testing for equality is enough.
        for (std::size_t k = 0; k < 4; ++k)
            if ((s.position[k] += run) == s.length[k]) s.position[k] = 0;
        if (predelay > 0 && (s.pre_position += 2 * run) == predelay) s.pre_position = 0;
    }
}

std::vector<Stage> stages_of(const song::note::Effect& effect, float fs,
                             const ParamContext& context, std::size_t frames) {
    // Gives one stage, or none where the effect would leave the signal as it is. The parameter
    // variants are resolved to a fixed cutoff here and become ordinary filters.
    return std::visit(
        [&](const auto& e) -> std::vector<Stage> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, fx::Lowpass>) {
                return lowpass(e.cutoff, fs);
            } else if constexpr (std::is_same_v<E, fx::Highpass>) {
                return highpass(e.cutoff, fs);
            } else if constexpr (std::is_same_v<E, fx::LowpassParam>) {
                return lowpass(param_cutoff(e.param, e.min_cutoff, e.max_cutoff, context), fs);
            } else if constexpr (std::is_same_v<E, fx::HighpassParam>) {
                return highpass(param_cutoff(e.param, e.min_cutoff, e.max_cutoff, context), fs);
            } else if constexpr (std::is_same_v<E, fx::Echo>) {
                return echo(e, fs, frames);
            } else if constexpr (std::is_same_v<E, fx::Tremolo>) {
                return tremolo(e, fs);
            } else if constexpr (std::is_same_v<E, fx::Bitcrusher>) {
                return bitcrusher(e);
            } else if constexpr (std::is_same_v<E, fx::Compressor>) {
                return compressor(e, fs);
            } else if constexpr (std::is_same_v<E, fx::Eq>) {
                return equaliser(e, fs);
            } else if constexpr (std::is_same_v<E, fx::Reverb>) {
                return reverb(e, fs, frames);
            } else {
                // DelaySync and PresetReverb are turned into Echo and Reverb before the chain is
                // built; unprepared, they do nothing.
                static_assert(std::is_same_v<E, fx::DelaySync> ||
                              std::is_same_v<E, fx::PresetReverb>);
                return {};
            }
        },
        effect);
}

}  // namespace

EffectChain::EffectChain(std::span<const song::note::Effect> effects, std::uint32_t sample_rate,
                         const ParamContext& context, std::uint64_t total_frames) {
    const auto fs = static_cast<float>(sample_rate);
    // This count caps the echo and reverb buffers, so it has to cover the whole length to be
    // played; a smaller one would shorten long delays.
    const auto frames = static_cast<std::size_t>(total_frames);
    for (const song::note::Effect& effect : effects)
        for (Stage& stage : stages_of(effect, fs, context, frames))
            stages_.push_back(std::move(stage));
}

void EffectChain::process(std::span<float> block) {
    if (block.empty()) return;
    // A stage handles the whole block before the next one starts. Since state carries over,
    // cutting the audio into other block sizes gives the same result, as long as each block holds
    // whole stereo frames.
    for (Stage& stage : stages_) std::visit([&](auto& s) { run(s, block); }, stage);
}

bool EffectChain::history_free() const {
    // A bitcrusher keeps no state and a tremolo's depends only on the number of frames, not on the
    // samples. An empty chain also counts as history free.
    return std::all_of(stages_.begin(), stages_.end(), [](const Stage& stage) {
        return std::holds_alternative<stage::Bitcrusher>(stage) ||
               std::holds_alternative<stage::Tremolo>(stage);
    });
}

void EffectChain::skip(std::uint64_t frames) {
    // A chain with a filter, echo, compressor, equaliser or reverb is left unmoved, without a
    // signal to the caller; check history_free first.
    if (!history_free()) return;
    for (Stage& stage : stages_) {
        if (auto* tremolo = std::get_if<stage::Tremolo>(&stage)) {
            // The phase is a running sum, so it is summed frame by frame as the blocks would.
            float phase = tremolo->phase;
            for (std::uint64_t n = 0; n < frames; ++n) phase = advance(phase, tremolo->step);
            tremolo->phase = phase;
        }
    }
}

void EffectChain::reset() {
    // Clears what playing has changed but keeps coefficients and buffer sizes, so the chain can
    // play again from the start without being rebuilt or allocating.
    for (Stage& stage : stages_) {
        std::visit(
            [](auto& s) {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, stage::Lowpass> ||
                              std::is_same_v<S, stage::Equaliser>) {
                    s.left = s.right = 0.0f;
                } else if constexpr (std::is_same_v<S, stage::Highpass>) {
                    s.left = s.right = s.left_in = s.right_in = 0.0f;
                } else if constexpr (std::is_same_v<S, stage::Echo>) {
                    std::fill(s.ring.begin(), s.ring.end(), 0.0f);
                    s.position = 0;
                } else if constexpr (std::is_same_v<S, stage::Tremolo>) {
                    s.phase = 0.0f;
                } else if constexpr (std::is_same_v<S, stage::Compressor>) {
                    // A gain of 1 means no reduction, the resting state of the compressor.
                    s.gain = 1.0f;
                } else if constexpr (std::is_same_v<S, stage::Reverb>) {
                    std::fill(s.lines.begin(), s.lines.end(), 0.0f);
                    std::fill(s.pre.begin(), s.pre.end(), 0.0f);
                    s.position = {};
                    s.pre_position = 0;
                } else {
                    // Makes the build fail when a stage type is added without a branch here,
                    // instead of leaving its state uncleared.
                    static_assert(std::is_same_v<S, stage::Bitcrusher>);
                }
            },
            stage);
    }
}

std::size_t EffectChain::state_bytes() const {
    // Capacity is counted, not size, as that is the memory held. The stages themselves are covered
    // here; only echo and reverb add sample buffers: a ring of 24000 frames holds 48000 floats,
    // 192000 bytes at four bytes each.
    std::size_t bytes = sizeof(*this) + stages_.capacity() * sizeof(Stage);
    for (const Stage& stage : stages_) {
        if (const auto* echo = std::get_if<stage::Echo>(&stage))
            bytes += echo->ring.capacity() * sizeof(float);
        if (const auto* reverb = std::get_if<stage::Reverb>(&stage))
            bytes += (reverb->lines.capacity() + reverb->pre.capacity()) * sizeof(float);
    }
    return bytes;
}

}  // namespace track::player::effects
