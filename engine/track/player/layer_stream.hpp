#pragma once
// One layer rendered in order, block by block, after its effect chain: the samples of
// `render_layer_buffer`, to the bit, for any block sizes. Each block adds, to zeroed frames, the
// notes that sound in it in the plan's order (voices made when their note starts and carried from
// block to block, sampler notes resampled where they are), then the sung phrases (each sung when
// the stream first reaches it), then runs the effect chain, whose state carries over too. A block
// costs work for the notes that sound in it, not for the whole layer.
//
// A stream is used by one thread at a time. Streams on several threads may share one plan, and
// through it the bank, the sample data and the wave tables, all read-only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "engine/song/effect.hpp"
#include "engine/song/layer.hpp"
#include "engine/song/tempo.hpp"
#include "engine/synth/voice.hpp"
#include "engine/track/player/effect_chain.hpp"
#include "engine/track/player/layer_source.hpp"
#include "engine/track/player/player_error.hpp"
#include "engine/track/player/render_layer.hpp"
#include "engine/track/player/sound_bank.hpp"

namespace track::player {

// Samples of a sung phrase, shared between a stream and its checkpoints.
using SungSamples = std::shared_ptr<const std::vector<float>>;

class LayerStream {
public:
    class Checkpoint;

    // The layer planned (`plan_layer`) and its effects prepared (`prepare_layer_effects`): the
    // errors of `render_layer_buffer`, in its order. The stream knows its source.
    static std::expected<LayerStream, PlayerError> create(
        const song::note::Layer& layer, const SoundBank& bank,
        const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo,
        const Params& params);

    // A stream of a planned layer through its prepared effects, at frame 0. Parameter-driven
    // filters read `params` here.
    LayerStream(std::shared_ptr<const LayerPlan> plan, std::span<const song::note::Effect> effects,
                const Params& params);

    // The layer's length in frames: that of its whole buffer (one loop for a looping layer).
    std::uint64_t frames() const { return frames_; }
    // Whether the layer loops; its stream still ends after one loop.
    bool loops() const { return plan_->loop_frames().has_value(); }
    // The next frame `render` writes.
    std::uint64_t position() const { return position_; }
    const std::shared_ptr<const LayerPlan>& plan() const { return plan_; }
    // What the stream was made from (`create` notes it; null for a stream made from a plan):
    // streams of equal sources can share checkpoints.
    const std::shared_ptr<const LayerSource>& source() const { return source_; }

    // Writes the next frames, interleaved stereo, into `out` (out.size() / 2 frames, fewer at the
    // layer's end) and returns how many. A phrase reached for the first time is sung here.
    std::size_t render(std::span<float> out);

    // Everything needed to continue from the current position: the progress of the sounding
    // voices, which notes and phrases sound, the effects' state.
    Checkpoint checkpoint() const;
    // Back (or ahead) to where a checkpoint of a stream of the same plan and effects was taken:
    // `render` then gives exactly the samples that followed the checkpoint.
    void restore(const Checkpoint& checkpoint);

    // Moves to `frame` (at most `frames()`) without producing its samples, as if the frames
    // before it had been rendered. When the effects depend on what came before, the frames in
    // between are rendered and dropped, from `from` when it is given, lies at or before `frame`,
    // and saves work; otherwise only the voices that still sound at `frame` are run up to it.
    void skip_to(std::uint64_t frame, const Checkpoint* from = nullptr);

private:
    struct Sounding {
        std::size_t note = 0;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::variant<synth::Voice, ResampledNote> source;
        bool ended = false;
    };
    struct SoundingPhrase {
        std::size_t phrase = 0;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        SungSamples samples;
    };

    Sounding start_note(std::size_t i) const;
    SoundingPhrase start_phrase(std::size_t k) const;
    // Adds the part of `s` in frames first .. first + block frames - 1 to the block.
    static void mix(Sounding& s, std::span<float> block, std::uint64_t first, voices::PanGains pan);
    // Admits the notes and phrases that start before `end`.
    void admit(std::uint64_t end);
    void rewind();
    void skip_sounding_to(std::uint64_t frame);

    std::shared_ptr<const LayerPlan> plan_;
    std::shared_ptr<const LayerSource> source_;
    std::uint64_t frames_ = 0;
    voices::PanGains pan_;
    // Note and phrase indices in the order of their first frames (ties in plan order), and the
    // next of each to start.
    std::vector<std::size_t> notes_by_start_;
    std::vector<std::size_t> phrases_by_start_;
    std::size_t next_note_ = 0;
    std::size_t next_phrase_ = 0;
    // What sounds, each list in plan order.
    std::vector<Sounding> sounding_;
    std::vector<SoundingPhrase> phrases_;
    effects::EffectChain effects_;
    std::uint64_t position_ = 0;
};

class LayerStream::Checkpoint {
public:
    std::uint64_t position() const { return position_; }
    // Bytes of state the checkpoint holds, not counting the sung phrases it shares.
    std::size_t bytes() const;
    // Bytes of the sung phrases it keeps alive.
    std::size_t phrase_bytes() const;

private:
    friend class LayerStream;
    struct Note {
        std::size_t note = 0;
        // None for a sampler note, whose place follows from the position.
        std::optional<synth::Voice::Progress> voice;
    };
    struct Phrase {
        std::size_t phrase = 0;
        SungSamples samples;
    };

    explicit Checkpoint(effects::EffectChain effects) : effects_(std::move(effects)) {}

    std::uint64_t position_ = 0;
    std::vector<Note> notes_;
    std::vector<Phrase> phrases_;
    effects::EffectChain effects_;
};

}  // namespace track::player
