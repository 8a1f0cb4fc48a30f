#pragma once
// Runs a source that may allocate or block (a file decoder) on a producer thread of its own and
// hands its samples to the audio thread through a lock-free ring, so that `fill` neither
// allocates nor waits. Seeking flushes the ring and refills it before it returns.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/system/sample_ring.hpp"
#include "engine/system/sample_source.hpp"

namespace engine::system {

class BufferedSource final : public SampleSource {
public:
    // What `fill` does when the producer has fallen behind.
    enum class Underrun {
        Silence,  // real-time output: play silence for the missing part
        Wait,     // pulled by a caller without a clock: wait for the producer
    };

    BufferedSource(std::unique_ptr<SampleSource> inner, Underrun underrun);
    // Stops and joins the producer.
    ~BufferedSource() override;

    unsigned channels() const override { return channels_; }
    unsigned sample_rate() const override { return sample_rate_; }
    std::optional<common::Duration> total_duration() const override { return total_; }
    std::size_t fill(std::span<float> out) override;
    std::expected<void, common::TextError> try_seek(common::Duration position) override;

private:
    void produce();
    // With inner_mutex_ held: moves one chunk from the inner source into the ring.
    void pump();
    void prefill();

    std::unique_ptr<SampleSource> inner_;
    const Underrun underrun_;
    const unsigned channels_;
    const unsigned sample_rate_;
    const std::optional<common::Duration> total_;
    SampleRing ring_;
    std::vector<float> chunk_;
    std::size_t prefill_samples_;

    std::mutex inner_mutex_;  // held by whoever runs the inner source
    std::condition_variable wake_producer_;
    std::mutex data_mutex_;
    std::condition_variable data_ready_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> quit_{false};
    std::thread producer_;
};

}  // namespace engine::system
