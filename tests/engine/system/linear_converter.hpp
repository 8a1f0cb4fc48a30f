#pragma once
// A rate converter for tests that need one but not a sinc filter's quality: linear interpolation
// between the two input frames around each output frame's position. It keeps the contract of the
// platform's converter (the position moves by exactly 1 / ratio per output frame, output frame k
// at ratio 1 after a reset is input frame k, fewer frames only at the end of the input) and never
// allocates after it is made.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/system/rate_converter.hpp"

namespace test_sources {

class LinearConverter final : public engine::system::RateConverter {
public:
    static constexpr double min_ratio = 1.0 / 256.0;
    static constexpr double max_ratio = 256.0;

    LinearConverter(unsigned channels, engine::system::RateConverterInput& input)
        : channels_(channels), input_(input), previous_(channels), current_(channels) {}

    static double clamp(double ratio) {
        if (!(ratio >= min_ratio)) return min_ratio;
        return std::min(ratio, max_ratio);
    }

    std::size_t read(double ratio, std::span<float> out) override {
        ratio = clamp(ratio);
        const std::size_t frames = out.size() / channels_;
        for (std::size_t i = 0; i < frames; ++i) {
            const auto k = static_cast<std::uint64_t>(std::floor(position_));
            // Frames k and k + 1 end up in previous_ and current_.
            while (fetched_ < k + 2) {
                previous_.swap(current_);
                if (!fetch(current_)) {
                    previous_.swap(current_);
                    break;
                }
                ++fetched_;
            }
            if (fetched_ < k + 1) return i;       // past the last frame: the tail is out
            const bool hold = fetched_ == k + 1;  // the last frame has no successor
            const std::vector<float>& a = hold ? current_ : previous_;
            const auto t = static_cast<float>(position_ - static_cast<double>(k));
            for (unsigned c = 0; c < channels_; ++c)
                out[i * channels_ + c] = a[c] + (current_[c] - a[c]) * t;
            position_ += 1.0 / ratio;
        }
        return frames;
    }

    void reset() override {
        position_ = 0.0;
        fetched_ = 0;
        chunk_ = nullptr;
        chunk_frames_ = 0;
        chunk_at_ = 0;
        ended_ = false;
    }

private:
    // Copies the next input frame into `frame`; false at the end of the input.
    bool fetch(std::vector<float>& frame) {
        if (chunk_at_ == chunk_frames_) {
            if (ended_) return false;
            chunk_frames_ = input_.supply(chunk_);
            chunk_at_ = 0;
            if (chunk_frames_ == 0) {
                ended_ = true;
                return false;
            }
        }
        std::copy_n(chunk_ + chunk_at_ * channels_, channels_, frame.begin());
        ++chunk_at_;
        return true;
    }

    unsigned channels_;
    engine::system::RateConverterInput& input_;
    std::vector<float> previous_;
    std::vector<float> current_;
    double position_ = 0.0;      // input frame of the next output frame
    std::uint64_t fetched_ = 0;  // input frames taken so far
    const float* chunk_ = nullptr;
    std::size_t chunk_frames_ = 0;
    std::size_t chunk_at_ = 0;
    bool ended_ = false;
};

class LinearConverters final : public engine::system::RateConverterFactory {
public:
    std::expected<std::unique_ptr<engine::system::RateConverter>, common::TextError> create(
        unsigned channels, engine::system::RateConverterInput& input) const override {
        return std::make_unique<LinearConverter>(channels, input);
    }
    double min_ratio() const override { return LinearConverter::min_ratio; }
    double clamp_ratio(double ratio) const override { return LinearConverter::clamp(ratio); }
    // An output frame depends on the input frames on either side of its position.
    double reach(double) const override { return 1.0; }
};

inline std::shared_ptr<const engine::system::RateConverterFactory> linear_converters() {
    return std::make_shared<const LinearConverters>();
}

}  // namespace test_sources
