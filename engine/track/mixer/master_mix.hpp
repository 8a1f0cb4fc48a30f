#pragma once
// The live mix of one song: reads every layer's pre-rendered buffer frame by frame with smoothed
// volumes, lays stingers over it, applies the master volume and a soft clip, meters the levels,
// and can loop a section or hand over to the next song's mixer at an exact frame. The audio
// output pulls it as a sample source on its own thread.
//
// Hand-over and retiring. A follower mixer is built completely on another thread and sent whole
// through the follower channel. At the hand-over the audio thread swaps it in; the replaced
// mixer (with its large buffers) is then still in the node the follower arrived in, and that
// node goes to the retire channel set with set_retire_sender, as do finished stingers. The owner
// (the song player) keeps the RetireReceiver and calls drain() on its own thread, so the audio
// thread frees nothing. Without a retire sender such storage is freed on the audio thread.
//
// A slot is a whole buffer or a feed of published blocks (mixer_layer.hpp); both are read with
// the same arithmetic. When a fed slot's block is not there yet, a real-time mixer plays silence
// for the rest of the request without moving its position and counts it in the shared state.
//
// next() is the frame-by-frame definition of the mix. fill() gives the same samples bit for bit
// but works in runs: it cuts the request at every frame where something happens (loop jump,
// hand-over frame, metering window, a layer running out, the end of the stream) and mixes each
// run layer by layer with tight loops, summing every frame in the same order as next(). It polls
// the stinger and follower channels once per run instead of once per frame.
//
// Reloads. A mixer of the same place in a changed document is sent whole through the reload
// channel (set_reload_receiver), marked with the frame of the running mixer at which it takes
// over (prepare_crossfade). fill() polls the channel once per run, cuts its runs at that frame
// and there swaps the new mixer in, keeping the replaced one aside: for the next
// crossfade_frames frames both play, the old fading out and the new fading in with equal-power
// gains, and then the old one goes to the retire channel. From there on the output is the new
// mixer's alone. Only fill() takes reloads; next() ignores the channel.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/duration.hpp"
#include "common/error.hpp"
#include "common/frame_rate.hpp"
#include "common/mpsc_queue.hpp"
#include "engine/system/sample_source.hpp"
#include "engine/track/mixer/layer_tap.hpp"
#include "engine/track/mixer/meter.hpp"
#include "engine/track/mixer/mixer_layer.hpp"
#include "engine/track/mixer/shared_mix.hpp"
#include "engine/track/mixer/stinger.hpp"

namespace track::mixer {

// When the position reaches `trigger`, the whole mix jumps back to `target` (frames).
struct LoopJump {
    std::uint64_t target = 0;
    std::uint64_t trigger = 0;

    bool operator==(const LoopJump&) const = default;
};

class MasterMix;

// The channel that carries a complete follower mixer to a running one.
using FollowerSender = common::MpscSender<MasterMix>;
using FollowerReceiver = common::MpscReceiver<MasterMix>;
// The channel that carries a reloaded document's mixer to a running one; one per sink, kept by
// the mixer across hand-overs and reloads.
using ReloadSender = common::MpscSender<MasterMix>;
using ReloadReceiver = common::MpscReceiver<MasterMix>;

class MasterMix final : public engine::system::SampleSource {
public:
    static constexpr unsigned channel_count = 2;
    // Meters are published once per this many frames.
    static constexpr std::uint32_t metering_window = 1024;
    // Volume glide per frame toward the target (one pole).
    static constexpr float volume_glide = 0.005f;
    // Longest run fill() mixes in one go; its scratch is sized for this when the mixer is made.
    static constexpr std::size_t max_run_frames = 256;
    // Length of a reload's crossfade: 10 ms.
    static constexpr std::uint32_t crossfade_frames = 441;

    // Volumes start at the shared target volumes (1.0 for a slot the shared state lacks) and
    // `shared` gets the start position. `shared` must not be null.
    MasterMix(std::vector<MixerLayer> layers, std::shared_ptr<SharedMix> shared,
              std::uint64_t position, std::optional<LoopJump> loop_jump,
              std::optional<std::uint64_t> handoff_frame, StingerReceiver stingers_in,
              FollowerReceiver follower_in);
    MasterMix(MasterMix&&) noexcept = default;
    MasterMix& operator=(MasterMix&&) noexcept = default;
    ~MasterMix() override = default;

    // Where replaced mixers and finished stingers go (see above). A follower without a retire
    // sender of its own inherits this one at the hand-over.
    void set_retire_sender(common::RetireSender sender) { retire_ = std::move(sender); }

    // For a caller faster than real time: a fed slot whose next block is not published yet is
    // waited for instead of played as silence. Kept across hand-overs.
    void set_waits_for_blocks(bool waits) { waits_for_blocks_ = waits; }

    // Offline only: hands every slot's samples that fill() mixes to `tap` (which must outlive
    // the mixer); null for none. Not carried to a follower: each mixer has its own.
    void set_layer_tap(LayerTap* tap) { tap_ = tap; }

    // Where reloads arrive (see above); kept across hand-overs and reloads.
    void set_reload_receiver(ReloadReceiver receiver) {
        reload_in_ = std::make_unique<ReloadReceiver>(std::move(receiver));
    }
    // Makes this mixer ready to be sent as a reload that takes over once the running mixer's
    // position reaches `at` (at once when it is already there, or when its own loop or hand-over
    // would come first), and not before an earlier reload's crossfade has ended. Allocates the
    // crossfade's scratch: for the sending thread.
    void prepare_crossfade(std::uint64_t at);
    // A reload has arrived and waits for its frame, or its crossfade is under way.
    bool reload_in_progress() const noexcept { return pending_reload_ || fading_; }

    // The next sample of the interleaved stereo stream, or none at its end.
    std::optional<float> next();

    unsigned channels() const override { return channel_count; }
    unsigned sample_rate() const override { return common::frame_rate; }
    std::size_t fill(std::span<float> out) override;
    // Moves every layer and the position to `time`; stingers, loop jump and hand-over frame stay.
    // Never fails.
    std::expected<void, common::TextError> try_seek(common::Duration time) override;

    std::uint64_t position() const noexcept { return position_; }
    const std::vector<MixerLayer>& layers() const noexcept { return layers_; }
    const std::shared_ptr<SharedMix>& shared() const noexcept { return shared_; }
    std::optional<LoopJump> loop_jump() const noexcept { return loop_jump_; }
    std::optional<std::uint64_t> handoff_frame() const noexcept { return handoff_frame_; }
    std::size_t active_stingers() const noexcept { return stingers_.size(); }

private:
    std::optional<float> next_sample();
    bool section_control();
    std::size_t begin_run(std::size_t wanted);
    std::size_t feeds_ready(std::size_t frames);
    void mix_run(std::size_t frames);
    void glide_run(std::size_t frames);
    void mix_layer_run(std::size_t slot, std::size_t frames, bool gliding);
    void mix_stinger_run(std::size_t frames);
    void sum_squares_run(std::size_t frames);
    void master_run(std::size_t frames);
    void take_follower(common::Parcel<MasterMix> parcel);
    void take_stingers();
    void mix_stingers(float& mix_left, float& mix_right);
    void retire_stinger(ActiveStinger& stinger);
    void publish_meters();
    void seek_layers(std::uint64_t frame);
    void poll_reload();
    bool reload_due() const;
    std::uint64_t reload_frame() const;
    void take_reload();
    void blend_crossfade(std::size_t frames);
    void end_crossfade();
    // Scales the run's first frames by the rising fade after a starved stretch.
    void fade_in(std::size_t frames);
    // 5 ms: as long as the sinks' fades.
    static constexpr std::uint32_t fade_in_frames = 220;

    std::optional<LoopJump> loop_jump_;
    std::optional<std::uint64_t> handoff_frame_;
    StingerReceiver stingers_in_;
    FollowerReceiver follower_in_;
    std::vector<MixerLayer> layers_;
    std::vector<float> volumes_;
    std::vector<Accumulator> accumulators_;
    std::vector<ActiveStinger> stingers_;
    std::optional<float> pending_right_;
    std::shared_ptr<SharedMix> shared_;
    std::uint64_t position_ = 0;
    std::uint32_t window_frames_ = 0;
    float master_peak_ = 0.0f;
    float master_sum_squares_ = 0.0f;
    bool waits_for_blocks_ = false;
    bool starved_ = false;            // the last run found a fed slot without its block
    std::uint32_t fade_in_left_ = 0;  // frames of the fade after a starved stretch still to come
    // From a seek until the first frame at the new place: the silence meanwhile is the seek's,
    // not a sign that rendering falls behind, so it is not counted as starving.
    bool seeking_ = false;
    common::RetireSender retire_;  // empty: storage is freed where it is done with
    LayerTap* tap_ = nullptr;
    // fill()'s scratch, made with the mixer so that the audio thread never allocates: the run's
    // interleaved mix; per slot (in whole groups of rows) each frame's L*L + R*R, summed into the
    // accumulators once all slots are mixed; per frame every slot's gliding volume; and the
    // run's target volumes.
    std::vector<float> run_mix_;
    std::vector<float> run_squares_;
    std::vector<float> run_gains_;
    std::vector<float> run_targets_;
    // Reloads: the channel; a received mixer waiting for its frame, and the replaced one while it
    // fades out (each a ParcelNode<MasterMix>, kept in its node so that nothing is allocated or
    // freed here); in a reload being sent, the running mixer's frame at which it takes over; the
    // crossfade's progress and the replaced mixer's output for a run.
    std::unique_ptr<ReloadReceiver> reload_in_;
    std::unique_ptr<common::MpscLink> pending_reload_;
    std::unique_ptr<common::MpscLink> fading_;
    std::uint64_t takes_over_at_ = 0;
    std::uint32_t faded_frames_ = 0;
    std::vector<float> fade_scratch_;
};

}  // namespace track::mixer
