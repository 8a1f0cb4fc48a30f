#pragma once
// In-memory sample sources and an offline sound system for listening to sinks in tests.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/system/offline_output.hpp"
#include "engine/system/sample_source.hpp"
#include "engine/system/sound_system.hpp"
#include "platform/resample/variable_resampler.hpp"

namespace test_sources {

// Plays a vector of interleaved samples; seeks to the nearest frame.
class VectorSource : public engine::system::SampleSource {
public:
    VectorSource(std::vector<float> samples, unsigned channels, unsigned rate,
                 bool real_time_safe = true)
        : samples_(std::move(samples)), channels_(channels), rate_(rate), safe_(real_time_safe) {}

    unsigned channels() const override { return channels_; }
    unsigned sample_rate() const override { return rate_; }
    std::size_t fill(std::span<float> out) override {
        const std::size_t want = out.size() - out.size() % channels_;
        const std::size_t n = std::min(want, samples_.size() - at_);
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
        at_ += n;
        return n;
    }
    std::optional<common::Duration> total_duration() const override {
        return common::from_seconds(static_cast<double>(samples_.size() / channels_) / rate_);
    }
    std::expected<void, common::TextError> try_seek(common::Duration position) override {
        const auto frame =
            static_cast<std::size_t>(std::llround(common::to_seconds(position) * rate_));
        at_ = std::min(frame * channels_, samples_.size());
        return {};
    }
    bool real_time_safe() const override { return safe_; }

private:
    std::vector<float> samples_;
    unsigned channels_;
    unsigned rate_;
    bool safe_;
    std::size_t at_ = 0;
};

// Sample i of a mono ramp has the value i: where a stretch of output came from is readable.
inline std::vector<float> ramp(std::size_t n) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(i);
    return out;
}

inline std::unique_ptr<VectorSource> constant(float value, std::size_t frames, unsigned channels,
                                              unsigned rate) {
    return std::make_unique<VectorSource>(std::vector<float>(frames * channels, value), channels,
                                          rate);
}

// The rate converters sinks play through here: the platform's, whose contract the sink relies on.
inline std::shared_ptr<const engine::system::RateConverterFactory> converters() {
    return platform::resample::converters();
}

// A sound system on an OfflineOutput, pulled by hand; `real_time` stands for a device.
struct OfflineRig {
    explicit OfflineRig(unsigned rate = 44100, unsigned channels = 2, bool real_time = false)
        : system(
              [&]() -> std::expected<std::unique_ptr<engine::system::OutputDevice>,
                                     common::TextError> {
                  auto device =
                      std::make_unique<engine::system::OfflineOutput>(rate, channels, real_time);
                  output = device.get();
                  return device;
              },
              converters()),
          channels(channels) {}

    std::vector<float> render(std::size_t frames) {
        std::vector<float> out(frames * channels, -99.0f);
        output->render(out);
        return out;
    }

    engine::system::OfflineOutput* output = nullptr;
    engine::system::SoundSystem system;
    unsigned channels;
};

}  // namespace test_sources
