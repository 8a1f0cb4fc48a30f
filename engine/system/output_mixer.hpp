#pragma once
// The output mixer: sums every live sink into the device's buffer, converting each sink's
// channel count and rate to the device's. Its render runs on the audio thread and never
// allocates or waits: a sink whose controls the window thread holds at that moment stays silent
// for that block.

#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/system/rate_converter.hpp"
#include "engine/system/sink.hpp"

namespace engine::system {

class OutputMixer : public std::enable_shared_from_this<OutputMixer> {
public:
    // Frames rendered per pass; longer requests are split.
    static constexpr std::size_t max_block_frames = 1024;

    // `real_time` false: pulled by a caller, not a device clock (sources may wait for their
    // producers instead of playing silence). `converters` make the rate converters of the
    // sinks' sources.
    static std::shared_ptr<OutputMixer> create(
        unsigned sample_rate, unsigned channels, bool real_time,
        std::shared_ptr<const RateConverterFactory> converters);

    unsigned sample_rate() const { return sample_rate_; }
    unsigned channels() const { return channels_; }
    bool real_time() const { return real_time_; }

    // A new, empty sink playing into this mixer.
    Sink create_sink();

    // Audio thread: fills `out` (interleaved, whole frames) with the sum of the sinks. Returns
    // the frames from the start of `out` up to the last one a sink played (the rest is silence
    // because every sink had ended or had nothing to play).
    std::size_t render(std::span<float> out) noexcept;

    // Use `create`: sinks keep the mixer alive through a shared pointer.
    OutputMixer(unsigned sample_rate, unsigned channels, bool real_time,
                std::shared_ptr<const RateConverterFactory> converters);

private:
    friend class Sink;
    // Drops the sinks whose handles are gone (`state` is one of them) once their fade-outs have
    // been heard; the others wait for a later call.
    void disconnect(const SinkState* state);
    // With `sinks_mutex_` held: takes those sinks out of the list.
    std::vector<std::shared_ptr<SinkState>> drop_closed();

    const unsigned sample_rate_;
    const unsigned channels_;
    const bool real_time_;
    const std::shared_ptr<const RateConverterFactory> converters_;
    // Guards the list of sinks; the audio thread only try_locks it.
    std::mutex sinks_mutex_;
    std::vector<std::shared_ptr<SinkState>> sinks_;
    std::vector<float> sink_block_;  // one sink's block in device channels (audio thread)
};

}  // namespace engine::system
