#pragma once
// What a sink shares with the output mixer. Controls the window thread changes at any time are
// atomics; the queue of sources is guarded by `mutex`, which the audio thread only try_locks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/system/queued_source.hpp"
#include "engine/system/rate_converter.hpp"

namespace engine::system {

class SinkState {
public:
    SinkState(unsigned device_rate, unsigned device_channels, bool real_time,
              std::shared_ptr<const RateConverterFactory> converters);

    // Audio thread, with `mutex` held: writes up to `frames` device frames (volume applied) and
    // returns how many; the rest of `out` is left as it was.
    std::size_t render(float* out, std::size_t frames);

    const unsigned device_rate;
    const unsigned device_channels;
    const bool real_time;
    // Makes the rate converter of every source queued.
    const std::shared_ptr<const RateConverterFactory> converters;

    std::mutex mutex;
    // Guarded by `mutex`. Entries before `current` have finished; only the owning thread
    // destroys them, never the audio thread.
    std::vector<std::unique_ptr<QueuedSource>> queue;
    std::size_t current = 0;

    std::atomic<bool> paused{false};
    std::atomic<float> volume{1.0f};
    std::atomic<float> speed{1.0f};
    std::atomic<std::size_t> unfinished{0};
    std::atomic<std::int64_t> position_ns{0};

private:
    // Audio thread only.
    float applied_volume_ = 1.0f;
    bool volume_started_ = false;
};

}  // namespace engine::system
