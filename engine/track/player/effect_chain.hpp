#pragma once
// A layer's effect chain as stages that carry their state from one block of the layer to the
// next: filter states, delay rings, the compressor's gain, the tremolo's phase, the reverb's lines
// and pre-delay. Running a layer's blocks through one chain in order gives the samples of running
// the whole layer through it at once, to the bit, whatever the block sizes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "engine/song/effect.hpp"
#include "engine/track/player/effects.hpp"

namespace track::player::effects {

namespace stage {

// One-pole low-pass per channel: y += (x - y) * keep, keep = 1 - a.
struct Lowpass {
    float keep = 0;
    float left = 0;
    float right = 0;
};

// One-pole high-pass per channel: y = a * (y + x - previous x).
struct Highpass {
    float a = 1;
    float left = 0;
    float right = 0;
    float left_in = 0;
    float right_in = 0;
};

// Feedback delay: both channels' rings interleaved in one, `length` frames long.
struct Echo {
    std::vector<float> ring;
    std::size_t length = 1;
    std::size_t position = 0;
    float feedback = 0;
    float mix = 0;
    float dry = 1;
};

// Gain (1 - depth) + depth * (0.5 + 0.5 sin(phase)); the phase grows by `step` per frame and is
// kept below 2pi.
struct Tremolo {
    float step = 0;
    float depth = 0;
    float floor_gain = 1;
    float phase = 0;
};

// Each sample rounded to a multiple of 1 / levels, halves away from zero.
struct Bitcrusher {
    float levels = 2;
    float inverse = 0.5f;
};

// Peak compressor with one gain for both channels.
struct Compressor {
    float threshold = 1;
    float ratio = 1;
    float k_attack = 1;
    float k_release = 1;
    float gain = 1;
};

// Two-band shelf around one one-pole crossover per channel.
struct Equaliser {
    float keep = 0;
    float high_gain = 1;
    float difference = 0;  // low gain - high gain
    float left = 0;
    float right = 0;
};

// Four-line feedback delay network per channel and an interleaved stereo pre-delay ring. Each
// line holds the left and right samples side by side; the lines lie one after another in `lines`.
struct Reverb {
    std::array<std::size_t, 4> length{};
    std::array<std::size_t, 4> offset{};
    std::array<std::size_t, 4> position{};
    std::vector<float> lines;
    std::vector<float> pre;  // empty: no pre-delay
    std::size_t pre_position = 0;
    float g = 0;  // decay / 2
    float dry_gain = 1;
    float wet_gain = 0;
};

}  // namespace stage

using Stage = std::variant<stage::Lowpass, stage::Highpass, stage::Echo, stage::Tremolo,
                           stage::Bitcrusher, stage::Compressor, stage::Equaliser, stage::Reverb>;

class EffectChain {
public:
    // The stages of `effects` in order, each from silence, for a layer of `total_frames` frames: no
    // delay line or pre-delay is longer than the layer, since a longer one would never be read
    // back before the layer ends. Parameter-driven filters read their parameter from `context`
    // here, once. Effects that leave every sample as it is (a flat equaliser, a reverb of mix 0, a
    // high-pass at 0 Hz) and unprepared beat-synced delays and named reverbs get no stage.
    EffectChain(std::span<const song::note::Effect> effects, std::uint32_t sample_rate,
                const ParamContext& context, std::uint64_t total_frames);

    // Runs the layer's next samples (interleaved stereo) through every stage in order, in place.
    // Blocks of a layer must hold whole frames; only a whole buffer of odd length has a last lone
    // sample, which the bit crusher rounds and the other stages leave alone.
    void process(std::span<float> block);

    // True when no stage's output depends on earlier frames (a chain of bit crushers and
    // tremolos, or none), so that `skip` can move it ahead without its input.
    bool history_free() const;
    // Moves a history-free chain `frames` ahead exactly as processing that many frames would.
    // On a chain with history it does nothing: such a chain must be given the frames.
    void skip(std::uint64_t frames);
    // Back to the state at the layer's first frame.
    void reset();

    bool empty() const { return stages_.empty(); }
    // Bytes of state the chain holds (its delay lines included).
    std::size_t state_bytes() const;

private:
    std::vector<Stage> stages_;
};

}  // namespace track::player::effects
