#pragma once
// The pull interface of audio streams: a sink of the sound system pulls interleaved 32-bit float
// samples from its sources on the audio thread. Decoded files and the song mixer implement it.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>

#include "common/duration.hpp"
#include "common/error.hpp"

namespace engine::system {

class SampleSource {
public:
    virtual ~SampleSource() = default;

    virtual unsigned channels() const = 0;
    virtual unsigned sample_rate() const = 0;

    // Writes up to out.size() interleaved samples and returns how many it wrote (whole frames).
    // Fewer than asked means the stream has ended after them. Called on the audio thread: must
    // not allocate, block or wait (unless `real_time_safe` says otherwise).
    virtual std::size_t fill(std::span<float> out) = 0;

    // Length of the whole stream when known.
    virtual std::optional<common::Duration> total_duration() const { return std::nullopt; }

    // Moves the stream to a time from its start. Never called while `fill` runs.
    virtual std::expected<void, common::TextError> try_seek(common::Duration position) = 0;

    // False for sources that allocate or block while producing samples (file decoders): a sink
    // then runs them on a producer thread of their own and buffers their output.
    virtual bool real_time_safe() const { return true; }
};

}  // namespace engine::system
