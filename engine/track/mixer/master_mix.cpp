#include "engine/track/mixer/master_mix.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/track/mixer/soft_clip.hpp"

namespace track::mixer {
namespace {

// Stingers usually arrive one or two at a time; room for this many means the list grows on the
// audio thread only in unusual bursts.
constexpr std::size_t reserved_stingers = 32;

inline float larger_magnitude(float current, float sample) {
    const float magnitude = std::fabs(sample);
    return magnitude > current ? magnitude : current;  // a NaN sample leaves the peak as it is
}

// Slots whose sums of squares are added up side by side (independent chains, so the additions
// overlap); the scratch has this many rows per group.
constexpr std::size_t square_group = 8;

// What a slot that has run out reads.
constexpr float silence[2 * MasterMix::max_run_frames] = {};

std::size_t padded_slots(std::size_t slots) {
    return (slots + square_group - 1) / square_group * square_group;
}

// Frames a buffer still gives from `cursor` without wrapping (a frame needs both samples).
inline std::size_t frames_left(std::size_t cursor, std::size_t length) {
    return cursor < length ? (length - cursor) / 2 : 0;
}

// Four floats in one register where the target has them; elsewhere the compiler splits them. Only
// element-wise operations are used, and every lane does exactly what the frame loop does.
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = std::uint32_t __attribute__((vector_size(16)));

inline Lanes load_lanes(const float* p) {
    Lanes lanes;
    std::memcpy(&lanes, p, sizeof lanes);
    return lanes;
}

inline void store_lanes(float* p, Lanes lanes) {
    std::memcpy(p, &lanes, sizeof lanes);
}

inline Lanes magnitude_lanes(Lanes x) {
    return std::bit_cast<Lanes>(std::bit_cast<LaneBits>(x) & 0x7fffffffu);
}

// Four frames given as (L0 R0 L1 R1) and (L2 R2 L3 R3): raises the lanes' own peaks and gives
// each frame's L*L + R*R. The peak does not depend on the order its maxima are taken in
// (magnitudes have no sign and a NaN is skipped in every lane), so lanes may keep their own.
inline Lanes meter_frames(Lanes a, Lanes b, Lanes& peaks) {
    const Lanes ma = magnitude_lanes(a);
    const Lanes mb = magnitude_lanes(b);
    peaks = ma > peaks ? ma : peaks;
    peaks = mb > peaks ? mb : peaks;
    const Lanes sa = a * a;
    const Lanes sb = b * b;
    return __builtin_shufflevector(sa, sb, 0, 2, 4, 6) +
           __builtin_shufflevector(sa, sb, 1, 3, 5, 7);
}

// One slot over `count` frames: adds the frames scaled by their gain into `mix`, writes each
// frame's L*L + R*R to `squares` and raises `peak`. `gain(k)` is frame k's gain.
template <class Gain>
[[gnu::always_inline]] inline void mix_slot(const float* samples, std::size_t count, Gain gain,
                                            float* mix, float* squares, float& peak) {
    std::size_t k = 0;
    if (count >= 4) {
        Lanes peaks = {peak, peak, peak, peak};
        for (; k + 4 <= count; k += 4) {
            // Four frames: (L0 R0 L1 R1) and (L2 R2 L3 R3).
            const float g0 = gain(k);
            const float g1 = gain(k + 1);
            const float g2 = gain(k + 2);
            const float g3 = gain(k + 3);
            const Lanes a = Lanes{g0, g0, g1, g1} * load_lanes(samples + 2 * k);
            const Lanes b = Lanes{g2, g2, g3, g3} * load_lanes(samples + 2 * k + 4);
            store_lanes(mix + 2 * k, load_lanes(mix + 2 * k) + a);
            store_lanes(mix + 2 * k + 4, load_lanes(mix + 2 * k + 4) + b);
            store_lanes(squares + k, meter_frames(a, b, peaks));
        }
        for (int lane = 0; lane < 4; ++lane) peak = larger_magnitude(peak, peaks[lane]);
    }
    for (; k < count; ++k) {
        const float left = gain(k) * samples[2 * k];
        const float right = gain(k) * samples[2 * k + 1];
        mix[2 * k] += left;
        mix[2 * k + 1] += right;
        peak = larger_magnitude(larger_magnitude(peak, left), right);
        squares[k] = left * left + right * right;
    }
}

// A slot whose volume no longer moves.
void mix_steady(const float* samples, std::size_t count, float volume, float* mix, float* squares,
                float& peak) {
    mix_slot(
        samples, count, [volume](std::size_t) { return volume; }, mix, squares, peak);
}

// A slot whose volume glides: frame k's gain is `gains[k * stride]`.
void mix_with_gains(const float* samples, std::size_t count, const float* gains, std::size_t stride,
                    float* mix, float* squares, float& peak) {
    mix_slot(
        samples, count, [gains, stride](std::size_t k) { return gains[k * stride]; }, mix, squares,
        peak);
}

// True when the glide toward `target` no longer moves `volume`: then no later step does either.
inline bool settled(float volume, float target) {
    const float next = volume + (target - volume) * MasterMix::volume_glide;
    return std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(volume);
}

}  // namespace

MasterMix::MasterMix(std::vector<MixerLayer> layers, std::shared_ptr<SharedMix> shared,
                     std::uint64_t position, std::optional<LoopJump> loop_jump,
                     std::optional<std::uint64_t> handoff_frame, StingerReceiver stingers_in,
                     FollowerReceiver follower_in)
    : loop_jump_(loop_jump),
      handoff_frame_(handoff_frame),
      stingers_in_(std::move(stingers_in)),
      follower_in_(std::move(follower_in)),
      layers_(std::move(layers)),
      volumes_(layers_.size()),
      accumulators_(layers_.size()),
      shared_(std::move(shared)),
      position_(position),
      run_mix_(2 * max_run_frames),
      run_squares_(padded_slots(layers_.size()) * max_run_frames),
      run_gains_(padded_slots(layers_.size()) * max_run_frames),
      run_targets_(layers_.size()) {
    assert(shared_ != nullptr);
    for (std::size_t i = 0; i < layers_.size(); ++i) volumes_[i] = shared_->layer_volume(i);
    stingers_.reserve(reserved_stingers);
    shared_->set_position_frames(position_);
}

void MasterMix::seek_layers(std::uint64_t frame) {
    for (MixerLayer& layer : layers_) layer.seek_to_frame(frame);
}

void MasterMix::take_follower(common::Parcel<MasterMix> parcel) {
    common::RetireSender retire = std::move(retire_);
    const bool waits = waits_for_blocks_;
    std::unique_ptr<ReloadReceiver> reloads = std::move(reload_in_);
    // Moves only: the buffers stay where they are and change hands.
    MasterMix& follower = parcel->value;
    MasterMix replaced(std::move(*this));
    *this = std::move(follower);
    follower = std::move(replaced);
    waits_for_blocks_ = waits;
    reload_in_ = std::move(reloads);
    if (!retire_) {
        retire_ = std::move(retire);
    } else {
        follower.retire_ = std::move(retire);
    }
    // `parcel` now holds the replaced mixer.
    if (retire_) retire_.retire(std::move(parcel));
}

// Reloads.

void MasterMix::prepare_crossfade(std::uint64_t at) {
    takes_over_at_ = at;
    fade_scratch_.assign(2 * max_run_frames, 0.0f);
}

// At the start of a run: a reload that arrived is taken aside until its frame. One waits at a
// time; a later one stays in the channel until it has taken over.
void MasterMix::poll_reload() {
    if (pending_reload_ || !reload_in_) return;
    pending_reload_ = reload_in_->try_receive_parcel();
}

std::uint64_t MasterMix::reload_frame() const {
    return static_cast<const common::ParcelNode<MasterMix>*>(pending_reload_.get())
        ->value.takes_over_at_;
}

// The waiting reload takes over now: its frame is reached, or this mixer's loop or hand-over
// comes first and would never let the position reach it. Not while a crossfade is under way.
bool MasterMix::reload_due() const {
    if (!pending_reload_ || fading_) return false;
    const std::uint64_t at = reload_frame();
    if (position_ >= at) return true;
    if (loop_jump_ && at >= loop_jump_->trigger) return true;
    return handoff_frame_ && at >= *handoff_frame_;
}

void MasterMix::take_reload() {
    std::unique_ptr<common::MpscLink> link = std::move(pending_reload_);
    MasterMix& incoming = static_cast<common::ParcelNode<MasterMix>*>(link.get())->value;
    std::unique_ptr<ReloadReceiver> reloads = std::move(reload_in_);
    common::RetireSender retire = retire_;
    const bool waits = waits_for_blocks_;
    // Moves only, as at a hand-over: `link` ends up holding the replaced mixer.
    MasterMix replaced(std::move(*this));
    *this = std::move(incoming);
    incoming = std::move(replaced);
    reload_in_ = std::move(reloads);
    waits_for_blocks_ = waits;
    if (!retire_) retire_ = std::move(retire);
    fading_ = std::move(link);
    faded_frames_ = 0;
}

// Lays the replaced mixer's next `frames` frames (at most what is left of the crossfade) over the
// run: the run fades in with sin, the replaced mixer out with cos, of a quarter turn across the
// crossfade, taken at the middle of each frame.
void MasterMix::blend_crossfade(std::size_t frames) {
    MasterMix& old = static_cast<common::ParcelNode<MasterMix>*>(fading_.get())->value;
    const std::size_t count = std::min<std::size_t>(frames, crossfade_frames - faded_frames_);
    const std::span<float> scratch(fade_scratch_.data(), 2 * count);
    const std::size_t got = old.fill(scratch);
    std::fill(scratch.begin() + static_cast<std::ptrdiff_t>(got), scratch.end(), 0.0f);
    constexpr float quarter_turn = 1.5707963267948966f;
    for (std::size_t k = 0; k < count; ++k) {
        const float turn = (static_cast<float>(faded_frames_ + k) + 0.5f) /
                           static_cast<float>(crossfade_frames) * quarter_turn;
        const float in = std::sin(turn);
        const float out = std::cos(turn);
        run_mix_[2 * k] = run_mix_[2 * k] * in + scratch[2 * k] * out;
        run_mix_[2 * k + 1] = run_mix_[2 * k + 1] * in + scratch[2 * k + 1] * out;
    }
    faded_frames_ += static_cast<std::uint32_t>(count);
    if (faded_frames_ >= crossfade_frames) end_crossfade();
}

void MasterMix::end_crossfade() {
    if (retire_ && fading_) retire_.retire(std::move(fading_));
    fading_.reset();
}

// Loop jump, hand-over and the end of the stream, at the start of a frame. False at the end.
bool MasterMix::section_control() {
    if (loop_jump_) {
        if (position_ >= loop_jump_->trigger) {
            seek_layers(loop_jump_->target);
            position_ = loop_jump_->target;
        }
        return true;
    }
    if (handoff_frame_ && position_ >= *handoff_frame_) {
        if (common::Parcel<MasterMix> parcel = follower_in_.try_receive_parcel()) {
            take_follower(std::move(parcel));
            // The frame goes on with the follower; one that loops a section never ends.
            if (loop_jump_) return true;
        }
    }
    if (shared_->expects_follower()) return true;
    for (const MixerLayer& layer : layers_) {
        if (layer.is_live()) return true;
    }
    if (!handoff_frame_) return false;
    return position_ < *handoff_frame_;
}

void MasterMix::retire_stinger(ActiveStinger& stinger) {
    if (!retire_ || !stinger.carrier) return;  // freed with the stinger, here
    stinger.carrier->value.samples = std::move(stinger.samples);
    retire_.retire(std::move(stinger.carrier));
}

// Stingers that have arrived join the active ones, waiting from now until their start frame.
void MasterMix::take_stingers() {
    while (common::Parcel<PendingStinger> parcel = stingers_in_.try_receive_parcel()) {
        PendingStinger& pending = parcel->value;
        const std::uint64_t delay =
            pending.start_frame > position_ ? pending.start_frame - position_ : 0;
        stingers_.push_back(ActiveStinger{
            .samples = std::move(pending.samples),
            .delay = delay,
            .cursor = 0,
            .carrier = std::move(parcel),
        });
    }
}

void MasterMix::mix_stingers(float& mix_left, float& mix_right) {
    take_stingers();
    std::size_t kept = 0;
    for (std::size_t k = 0; k < stingers_.size(); ++k) {
        ActiveStinger& stinger = stingers_[k];
        if (stinger.delay > 0) {
            --stinger.delay;
        } else if (stinger.cursor + 1 < stinger.samples.size()) {
            mix_left += stinger.samples[stinger.cursor];
            mix_right += stinger.samples[stinger.cursor + 1];
            stinger.cursor += 2;
        } else {
            retire_stinger(stinger);
            continue;
        }
        if (kept != k) stingers_[kept] = std::move(stinger);
        ++kept;
    }
    // What is cut off here was moved from: no storage is freed.
    stingers_.erase(stingers_.begin() + static_cast<std::ptrdiff_t>(kept), stingers_.end());
}

void MasterMix::publish_meters() {
    const float window_samples = 2.0f * static_cast<float>(window_frames_);
    SharedMix& shared = *shared_;
    const std::size_t metered = std::min(shared.meter_count(), layers_.size());
    for (std::size_t i = 0; i < metered; ++i) {
        Accumulator& accumulator = accumulators_[i];
        shared.publish_layer_levels(
            i, Levels{accumulator.peak, std::sqrt(accumulator.sum_squares / window_samples)});
        accumulator = Accumulator{};
    }
    shared.publish_master_levels(
        Levels{master_peak_, std::sqrt(master_sum_squares_ / window_samples)});
    master_peak_ = 0.0f;
    master_sum_squares_ = 0.0f;
    window_frames_ = 0;
}

[[gnu::always_inline]] inline std::optional<float> MasterMix::next_sample() {
    if (pending_right_) {
        const float right = *pending_right_;
        pending_right_.reset();
        return right;
    }
    if (!section_control()) return std::nullopt;
    if (!feeds_ready(1)) {
        // Nothing may be played out of place: a silent frame, and the position stays.
        if (!seeking_) shared_->note_starved();
        pending_right_ = 0.0f;
        return 0.0f;
    }
    seeking_ = false;

    SharedMix& shared = *shared_;
    float mix_left = 0.0f;
    float mix_right = 0.0f;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        MixerLayer& layer = layers_[i];
        const float target = shared.layer_volume(i);
        volumes_[i] += (target - volumes_[i]) * volume_glide;

        const std::size_t length = layer.length;
        float frame_left = 0.0f;
        float frame_right = 0.0f;
        bool sounds = layer.cursor + 1 < length;
        if (!sounds && layer.looping && layer.loop_start + 1 < length) {
            layer.cursor = layer.loop_start;
            sounds = true;
        }
        if (sounds) {
            const float* samples = layer.samples.data() + layer.cursor;
            if (layer.feed) samples = layer.feed->read(layer.cursor / 2).samples;
            if (samples != nullptr) {
                frame_left = samples[0];
                frame_right = samples[1];
            }
            layer.cursor += 2;
        }

        const float left = volumes_[i] * frame_left;
        const float right = volumes_[i] * frame_right;
        Accumulator& accumulator = accumulators_[i];
        accumulator.peak = larger_magnitude(larger_magnitude(accumulator.peak, left), right);
        accumulator.sum_squares += left * left + right * right;
        mix_left += left;
        mix_right += right;
    }

    mix_stingers(mix_left, mix_right);

    const float master_volume = shared.master_volume();
    const float out_left = soft_clip(mix_left * master_volume);
    const float out_right = soft_clip(mix_right * master_volume);
    master_peak_ = larger_magnitude(larger_magnitude(master_peak_, out_left), out_right);
    master_sum_squares_ += out_left * out_left + out_right * out_right;

    ++position_;
    shared.set_position_frames(position_);

    ++window_frames_;
    if (window_frames_ >= metering_window) publish_meters();

    pending_right_ = out_right;
    return out_left;
}

std::optional<float> MasterMix::next() {
    return next_sample();
}

// Section control for the run's first frame, exactly as next() does it, then the length of the
// run: every later frame of it passes section control without doing anything. 0 at the end.
std::size_t MasterMix::begin_run(std::size_t wanted) {
    starved_ = false;
    if (!section_control()) return 0;
    std::size_t frames = std::min(
        {wanted, max_run_frames, static_cast<std::size_t>(metering_window - window_frames_)});
    auto up_to = [&](std::uint64_t limit) {
        if (limit < frames) frames = static_cast<std::size_t>(limit);
    };
    // A waiting reload takes over exactly at its frame.
    if (pending_reload_ && position_ < reload_frame()) up_to(reload_frame() - position_);
    if (loop_jump_) {
        // At the trigger the next frame jumps (a target at or past the trigger jumps every frame).
        up_to(position_ < loop_jump_->trigger ? loop_jump_->trigger - position_ : 1);
        return feeds_ready(frames);
    }
    if (handoff_frame_ && position_ < *handoff_frame_) up_to(*handoff_frame_ - position_);
    if (!shared_->expects_follower()) {
        // The stream may end once the last layer has run out; a looping one never runs out.
        std::size_t longest = 0;
        bool endless = false;
        for (const MixerLayer& layer : layers_) {
            if (layer.looping && layer.loop_start + 1 < layer.length) {
                endless = true;
                break;
            }
            longest = std::max(longest, frames_left(layer.cursor, layer.length));
        }
        // With nothing left the frame went through only because the hand-over frame lies ahead,
        // and the run already stops there.
        if (!endless && longest > 0) up_to(longest);
    }
    return feeds_ready(frames);
}

// The frames, up to `frames`, that every fed slot has published from its cursor on (a run then
// never leaves a block). A slot without its next block makes it 0, unless the mixer waits for
// its producers.
std::size_t MasterMix::feeds_ready(std::size_t frames) {
    for (MixerLayer& layer : layers_) {
        if (!layer.feed) continue;
        if (layer.cursor + 1 >= layer.length && layer.looping &&
            layer.loop_start + 1 < layer.length)
            layer.cursor = layer.loop_start;
        if (layer.cursor + 1 >= layer.length) continue;
        for (;;) {
            const LayerFeed::Reading reading = layer.feed->read(layer.cursor / 2);
            if (reading.frames > 0) {
                if (reading.frames < frames) frames = static_cast<std::size_t>(reading.frames);
                break;
            }
            if (!waits_for_blocks_) {
                starved_ = true;
                return 0;
            }
            layer.feed->wait_for_block();
        }
    }
    return frames;
}

// Every slot's volume for each frame of the run, frame-major (`padded_slots` per frame). Each lane
// steps its own slot exactly as next() does; doing a group of slots side by side overlaps their
// chains of dependent steps.
void MasterMix::glide_run(std::size_t frames) {
    const std::size_t slots = layers_.size();
    const std::size_t stride = padded_slots(slots);
    static_assert(square_group == 8);
    for (std::size_t first = 0; first < slots; first += square_group) {
        Lanes low = {};
        Lanes high = {};
        Lanes low_target = {};
        Lanes high_target = {};
        for (std::size_t lane = 0; lane < 4; ++lane) {
            if (first + lane < slots) {
                low[lane] = volumes_[first + lane];
                low_target[lane] = run_targets_[first + lane];
            }
            if (first + 4 + lane < slots) {
                high[lane] = volumes_[first + 4 + lane];
                high_target[lane] = run_targets_[first + 4 + lane];
            }
        }
        float* gains = run_gains_.data() + first;
        for (std::size_t k = 0; k < frames; ++k) {
            low = low + (low_target - low) * volume_glide;
            high = high + (high_target - high) * volume_glide;
            store_lanes(gains + k * stride, low);
            store_lanes(gains + k * stride + 4, high);
        }
    }
}

void MasterMix::mix_layer_run(std::size_t slot, std::size_t frames, bool gliding) {
    MixerLayer& layer = layers_[slot];
    const std::size_t length = layer.length;
    const std::size_t stride = padded_slots(layers_.size());
    const float* gains = run_gains_.data() + slot;
    float* squares = run_squares_.data() + slot * max_run_frames;
    const float volume = volumes_[slot];
    float peak = accumulators_[slot].peak;
    for (std::size_t done = 0; done < frames;) {
        if (layer.cursor + 1 >= length && layer.looping && layer.loop_start + 1 < length)
            layer.cursor = layer.loop_start;
        const float* samples = silence;
        std::size_t count = frames - done;
        if (layer.cursor + 1 < length) {
            count = std::min(count, frames_left(layer.cursor, length));
            if (layer.feed) {
                // feeds_ready made sure the run lies inside one published block.
                const LayerFeed::Reading reading = layer.feed->read(layer.cursor / 2);
                count = static_cast<std::size_t>(std::min<std::uint64_t>(count, reading.frames));
                if (reading.samples != nullptr) samples = reading.samples;
            } else {
                samples = layer.samples.data() + layer.cursor;
            }
            layer.cursor += 2 * count;
        }
        if (tap_ != nullptr) tap_->slot_samples(slot, std::span<const float>(samples, 2 * count));
        float* mix = run_mix_.data() + 2 * done;
        if (gliding)
            mix_with_gains(samples, count, gains + done * stride, stride, mix, squares + done,
                           peak);
        else
            mix_steady(samples, count, volume, mix, squares + done, peak);
        done += count;
    }
    if (!layer.feed) {
        const std::size_t ahead = std::min(layer.cursor + 2 * max_run_frames, length);
        for (std::size_t i = layer.cursor; i < ahead; i += 16)
            __builtin_prefetch(layer.samples.data() + i);
    }
    if (gliding) volumes_[slot] = gains[(frames - 1) * stride];
    accumulators_[slot].peak = peak;
}

// Adds each slot's squares of the run to its accumulator, frame after frame as next() does, with
// a group of slots side by side.
void MasterMix::sum_squares_run(std::size_t frames) {
    const std::size_t slots = layers_.size();
    for (std::size_t first = 0; first < slots; first += square_group) {
        const float* rows = run_squares_.data() + first * max_run_frames;
        float sums[square_group] = {};
        for (std::size_t j = 0; j < square_group && first + j < slots; ++j)
            sums[j] = accumulators_[first + j].sum_squares;
        for (std::size_t k = 0; k < frames; ++k) {
#pragma GCC unroll 8
            for (std::size_t j = 0; j < square_group; ++j) sums[j] += rows[j * max_run_frames + k];
        }
        for (std::size_t j = 0; j < square_group && first + j < slots; ++j)
            accumulators_[first + j].sum_squares = sums[j];
    }
}

void MasterMix::mix_stinger_run(std::size_t frames) {
    take_stingers();
    float* mix = run_mix_.data();
    std::size_t kept = 0;
    for (std::size_t k = 0; k < stingers_.size(); ++k) {
        ActiveStinger& stinger = stingers_[k];
        const std::size_t waited =
            static_cast<std::size_t>(std::min<std::uint64_t>(stinger.delay, frames));
        stinger.delay -= waited;
        if (waited < frames) {
            const std::size_t played =
                std::min(frames - waited, frames_left(stinger.cursor, stinger.samples.size()));
            const float* samples = stinger.samples.data() + stinger.cursor;
            float* into = mix + 2 * waited;
            for (std::size_t f = 0; f < 2 * played; ++f) into[f] += samples[f];
            stinger.cursor += 2 * played;
            if (waited + played < frames) {
                // It ran out inside the run: next() drops it at the frame after its last.
                retire_stinger(stinger);
                continue;
            }
        }
        if (kept != k) stingers_[kept] = std::move(stinger);
        ++kept;
    }
    stingers_.erase(stingers_.begin() + static_cast<std::ptrdiff_t>(kept), stingers_.end());
}

void MasterMix::master_run(std::size_t frames) {
    const float master_volume = shared_->master_volume();
    float* mix = run_mix_.data();
    float peak = master_peak_;
    float sum_squares = master_sum_squares_;
    std::size_t k = 0;
    if (frames >= 4) {
        const Lanes gain = {master_volume, master_volume, master_volume, master_volume};
        const Lanes knee = {0.8f, 0.8f, 0.8f, 0.8f};
        Lanes peaks = {peak, peak, peak, peak};
        for (; k + 4 <= frames; k += 4) {
            Lanes a = load_lanes(mix + 2 * k) * gain;
            Lanes b = load_lanes(mix + 2 * k + 4) * gain;
            // Not at most the knee: louder, or NaN.
            const auto loud = ~((magnitude_lanes(a) <= knee) & (magnitude_lanes(b) <= knee));
            if (loud[0] | loud[1] | loud[2] | loud[3]) {
                // The clip leaves quieter samples as they are, so it may run on all eight.
                for (int lane = 0; lane < 4; ++lane) {
                    a[lane] = soft_clip(a[lane]);
                    b[lane] = soft_clip(b[lane]);
                }
            }
            store_lanes(mix + 2 * k, a);
            store_lanes(mix + 2 * k + 4, b);
            const Lanes squares = meter_frames(a, b, peaks);
            for (int lane = 0; lane < 4; ++lane) sum_squares += squares[lane];
        }
        for (int lane = 0; lane < 4; ++lane) peak = larger_magnitude(peak, peaks[lane]);
    }
    for (; k < frames; ++k) {
        const float left = soft_clip(mix[2 * k] * master_volume);
        const float right = soft_clip(mix[2 * k + 1] * master_volume);
        mix[2 * k] = left;
        mix[2 * k + 1] = right;
        peak = larger_magnitude(larger_magnitude(peak, left), right);
        sum_squares += left * left + right * right;
    }
    master_peak_ = peak;
    master_sum_squares_ = sum_squares;
}

// One run (from begin_run) into run_mix_: the layers in slot order, then the stingers in their
// order, then the master stage, so that every frame is summed as next() sums it.
void MasterMix::mix_run(std::size_t frames) {
    std::fill_n(run_mix_.begin(), 2 * frames, 0.0f);
    if (tap_ != nullptr) tap_->run(*shared_, frames);
    const SharedMix& shared = *shared_;
    const std::size_t slots = layers_.size();
    bool any_gliding = false;
    for (std::size_t i = 0; i < slots; ++i) {
        run_targets_[i] = shared.layer_volume(i);
        any_gliding = any_gliding || !settled(volumes_[i], run_targets_[i]);
    }
    if (any_gliding) glide_run(frames);
    for (std::size_t i = 0; i < slots; ++i)
        mix_layer_run(i, frames, any_gliding && !settled(volumes_[i], run_targets_[i]));
    sum_squares_run(frames);
    mix_stinger_run(frames);
    master_run(frames);

    position_ += frames;
    shared_->set_position_frames(position_);
    window_frames_ += static_cast<std::uint32_t>(frames);
    if (window_frames_ >= metering_window) publish_meters();
}

std::size_t MasterMix::fill(std::span<float> out) {
    std::size_t written = 0;
    if (run_mix_.empty()) {
        // A mixer whose scratch was moved away: frame by frame.
        while (written < out.size()) {
            const std::optional<float> sample = next_sample();
            if (!sample) break;
            out[written++] = *sample;
        }
        return written;
    }
    if (!out.empty() && pending_right_) {
        out[written++] = *pending_right_;
        pending_right_.reset();
    }
    while (written < out.size()) {
        poll_reload();
        if (reload_due()) take_reload();
        // A frame whose left sample is the last one asked for leaves its right one pending.
        const std::size_t frames = begin_run((out.size() - written + 1) / 2);
        if (frames == 0) {
            if (!starved_) break;
            // A fed slot has no block ready: silence for the rest of the request, in whole
            // frames, and the position stays where the samples are missing.
            if (!seeking_) shared_->note_starved();
            // When the blocks come, the sound comes back in a fade rather than a step.
            fade_in_left_ = fade_in_frames;
            const std::size_t rest = out.size() - written;
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(written), rest, 0.0f);
            if (rest % 2 != 0) pending_right_ = 0.0f;
            return out.size();
        }
        seeking_ = false;
        mix_run(frames);
        if (fading_) blend_crossfade(frames);
        if (fade_in_left_ > 0) fade_in(frames);
        const std::size_t samples = std::min(2 * frames, out.size() - written);
        std::copy_n(run_mix_.begin(), samples, out.begin() + static_cast<std::ptrdiff_t>(written));
        if (samples < 2 * frames) pending_right_ = run_mix_[2 * frames - 1];
        written += samples;
    }
    return written;
}

void MasterMix::fade_in(std::size_t frames) {
    const std::size_t n = std::min<std::size_t>(frames, fade_in_left_);
    const auto whole = static_cast<float>(fade_in_frames);
    for (std::size_t f = 0; f < n; ++f) {
        const float gain = static_cast<float>(fade_in_frames - fade_in_left_ + 1) / whole;
        run_mix_[2 * f] *= gain;
        run_mix_[2 * f + 1] *= gain;
        --fade_in_left_;
    }
}

std::expected<void, common::TextError> MasterMix::try_seek(common::Duration time) {
    const std::uint64_t frame = common::duration_to_frames(time);
    // A seek lands in the newest document: a reload takes over at once, without crossfade.
    if (pending_reload_) take_reload();
    end_crossfade();
    seek_layers(frame);
    for (MixerLayer& layer : layers_)
        if (layer.feed) layer.feed->request_seek(frame);
    position_ = frame;
    shared_->set_position_frames(frame);
    pending_right_.reset();
    seeking_ = true;
    return {};
}

}  // namespace track::mixer
