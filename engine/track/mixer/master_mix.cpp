#include "engine/track/mixer/master_mix.hpp"

#include <cassert>
#include <cmath>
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

}  // namespace

std::uint64_t frame_at(common::Duration time) {
    const std::int64_t ns = time.count();
    const double seconds =
        static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
    const double frames = seconds * static_cast<double>(MasterMix::frame_rate);
    if (!(frames > 0.0)) return 0;
    if (frames >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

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
      position_(position) {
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
    // Moves only: the buffers stay where they are and change hands.
    MasterMix& follower = parcel->value;
    MasterMix replaced(std::move(*this));
    *this = std::move(follower);
    follower = std::move(replaced);
    if (!retire_) {
        retire_ = std::move(retire);
    } else {
        follower.retire_ = std::move(retire);
    }
    // `parcel` now holds the replaced mixer.
    if (retire_) retire_.retire(std::move(parcel));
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

void MasterMix::mix_stingers(float& mix_left, float& mix_right) {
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

    SharedMix& shared = *shared_;
    float mix_left = 0.0f;
    float mix_right = 0.0f;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        MixerLayer& layer = layers_[i];
        const float target = shared.layer_volume(i);
        volumes_[i] += (target - volumes_[i]) * volume_glide;

        const std::size_t length = layer.samples.size();
        float frame_left = 0.0f;
        float frame_right = 0.0f;
        bool sounds = layer.cursor + 1 < length;
        if (!sounds && layer.looping && layer.loop_start + 1 < length) {
            layer.cursor = layer.loop_start;
            sounds = true;
        }
        if (sounds) {
            frame_left = layer.samples[layer.cursor];
            frame_right = layer.samples[layer.cursor + 1];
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

std::size_t MasterMix::fill(std::span<float> out) {
    std::size_t written = 0;
    while (written < out.size()) {
        const std::optional<float> sample = next_sample();
        if (!sample) break;
        out[written++] = *sample;
    }
    return written;
}

std::expected<void, common::TextError> MasterMix::try_seek(common::Duration time) {
    const std::uint64_t frame = frame_at(time);
    seek_layers(frame);
    position_ = frame;
    shared_->set_position_frames(frame);
    pending_right_.reset();
    return {};
}

}  // namespace track::mixer
