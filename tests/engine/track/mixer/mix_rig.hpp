#pragma once
// A mixer with its shared state and the sending ends of its channels, and helpers to make layer
// buffers and to pull frames.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/track/mixer/master_mix.hpp"

namespace mixer_test {

using namespace track::mixer;

struct Frame {
    float left = 0.0f;
    float right = 0.0f;
    bool operator==(const Frame&) const = default;
};

struct MixRig {
    std::shared_ptr<SharedMix> shared;
    StingerSender stingers;
    FollowerSender followers;
    MasterMix mix;
};

inline MixRig make_rig(std::vector<MixerLayer> layers, std::vector<float> volumes,
                       std::uint64_t position = 0, std::optional<LoopJump> loop_jump = {},
                       std::optional<std::uint64_t> handoff_frame = {}) {
    auto shared = SharedMix::create(volumes, 1.0f);
    auto [stinger_tx, stinger_rx] = common::mpsc_channel<PendingStinger>();
    auto [follower_tx, follower_rx] = common::mpsc_channel<MasterMix>();
    MasterMix mix(std::move(layers), shared, position, loop_jump, handoff_frame,
                  std::move(stinger_rx), std::move(follower_rx));
    return MixRig{shared, std::move(stinger_tx), std::move(follower_tx), std::move(mix)};
}

// `frames` frames of one constant stereo value.
inline std::vector<float> constant(std::size_t frames, float left, float right) {
    std::vector<float> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    return samples;
}

// Frame i is ((i + 1) * step, -(i + 1) * step): every frame tells where it came from.
inline std::vector<float> numbered(std::size_t frames, float step = 0.001f) {
    std::vector<float> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<float>(i + 1) * step);
        samples.push_back(-static_cast<float>(i + 1) * step);
    }
    return samples;
}

inline Frame numbered_frame(std::size_t index, float step = 0.001f) {
    return {static_cast<float>(index + 1) * step, -static_cast<float>(index + 1) * step};
}

// Up to `limit` frames through next(); fewer when the stream ends.
inline std::vector<Frame> pull(MasterMix& mix, std::size_t limit) {
    std::vector<Frame> frames;
    while (frames.size() < limit) {
        std::optional<float> left = mix.next();
        if (!left) break;
        std::optional<float> right = mix.next();
        if (!right) break;
        frames.push_back({*left, *right});
    }
    return frames;
}

// The duration whose frame (as try_seek converts it) is exactly `frame`.
inline common::Duration time_of_frame(std::uint64_t frame) {
    return common::Duration((frame * 1'000'000'000 + 44099) / 44100);
}

}  // namespace mixer_test
