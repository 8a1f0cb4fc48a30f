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
    //
    // On a real-time output nothing starts or stops in one sample: a pause, or a speed of 0, fades
    // the sound out over `fade_frames` frames before it holds still (then it writes nothing), and
    // playing again fades it in from the very next frame, so that no frame is lost or repeated.
    // The sink's first sound fades in as well.
    std::size_t render(float* out, std::size_t frames);

    // Window thread, with `mutex` held, just before a change that cuts what plays (a seek, a stop,
    // dropping the sink): renders the next `fade_frames` frames as they would have sounded, faded
    // out, to be heard over what follows, which fades in. Offline outputs do nothing here.
    void fade_out_for_change();
    // True while such a fade-out is still to be heard. Any thread.
    bool fading_out() const { return tail_left_.load(std::memory_order_relaxed) > 0; }

    const unsigned device_rate;
    const unsigned device_channels;
    const bool real_time;
    // Makes the rate converter of every source queued.
    const std::shared_ptr<const RateConverterFactory> converters;
    // Frames of every fade in and out: 5 ms at the device's rate.
    const std::size_t fade_frames;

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
    // Set by the window thread when the sink's handle is gone; the output mixer drops the state
    // once its fade-out has been heard.
    std::atomic<bool> closed{false};

private:
    // The sources' next frames at `rate` (> 0), without volume or fades.
    std::size_t render_sources(float* out, std::size_t frames, float rate);
    // `render` on a real-time output, before the volume.
    std::size_t render_faded(float* out, std::size_t frames, float rate, bool hold);
    // Adds what is left of a fade-out tail; returns the frames written in all.
    std::size_t add_tail(float* out, std::size_t produced, std::size_t frames);

    // Guarded by `mutex` (the audio thread renders with it held).
    float applied_volume_ = 1.0f;
    bool volume_started_ = false;
    bool started_ = false;        // the first render has set the fade and speed
    std::size_t fade_level_ = 0;  // 0 (silent) .. fade_frames (full): the gain is its fraction
    float applied_speed_ = 1.0f;  // the speed the sources play at; a new one waits for silence
    std::vector<float> tail_;     // fade_frames frames: a fade-out heard over what follows
    std::vector<float> carried_;  // what is left of an earlier tail while a new one is made
    std::size_t tail_start_ = 0;
    std::atomic<std::size_t> tail_left_{0};
};

}  // namespace engine::system
