#include "platform/resample/variable_resampler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using platform::resample::VariableResampler;

// Hands out a mono signal in chunks of a fixed size.
class Chunks : public engine::system::RateConverterInput {
public:
    Chunks(std::vector<float> samples, std::size_t chunk)
        : samples_(std::move(samples)), chunk_(chunk) {}
    std::size_t supply(const float*& data) override {
        const std::size_t n = std::min(chunk_, samples_.size() - at_);
        data = n > 0 ? samples_.data() + at_ : nullptr;
        at_ += n;
        return n;
    }
    void restart() { at_ = 0; }

private:
    std::vector<float> samples_;
    std::size_t chunk_;
    std::size_t at_ = 0;
};

double tone(double frame, double hz) {
    return 0.5 * std::sin(2.0 * std::numbers::pi * hz * frame / 44100.0);
}

std::vector<float> tone_samples(std::size_t frames, double hz) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<float>(tone(i, hz));
    return out;
}

VariableResampler make(Chunks& input) {
    auto made = VariableResampler::create(1, input);
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
}

TEST(VariableResampler, AtRatioOneOutputFrameKIsInputFrameK) {
    // The sound system restarts the converter on frames already played and drops its output up
    // to the frame it wants: that needs output k to lie on input k, not a frame or a filter's
    // delay away. A shift of one frame would be off by far more than the tolerance at every
    // frequency here.
    for (double hz : {100.0, 3000.0, 9000.0}) {
        for (std::size_t chunk : {256u, 37u}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, chunks of " << chunk);
            const std::vector<float> in = tone_samples(6000, hz);
            Chunks input(in, chunk);
            VariableResampler resampler = make(input);
            for (int pass = 0; pass < 2; ++pass) {  // also after a reset
                std::vector<float> out(5000);
                ASSERT_EQ(resampler.read(1.0, out), out.size());
                const auto reach = static_cast<std::size_t>(VariableResampler::reach(1.0));
                for (std::size_t k = reach; k < out.size(); ++k)
                    ASSERT_NEAR(out[k], in[k], 1e-5) << "frame " << k;
                resampler.reset();
                input.restart();
            }
        }
    }
}

TEST(VariableResampler, TheInputPositionMovesByOneOverTheRatioPerFrameFromTheFirstFrame) {
    // A new ratio holds from the first frame of its read: no glide from the previous one, so
    // the position of each output frame in the input is the sum of 1 / ratio before it.
    const double hz = 150.0;
    Chunks input(tone_samples(200000, hz), 256);
    VariableResampler resampler = make(input);
    const struct {
        double ratio;
        std::size_t frames;
    } reads[] = {{1.0, 700}, {0.5, 1000}, {1.25, 333}, {2.0, 900}, {0.8, 1024},
                 {1.0, 10},  {0.25, 500}, {3.0, 2000}, {0.5, 1},   {1.0, 800}};
    double position = 0.0;
    for (const auto& r : reads) {
        SCOPED_TRACE(testing::Message() << "ratio " << r.ratio << " at input frame " << position);
        std::vector<float> out(r.frames);
        ASSERT_EQ(resampler.read(r.ratio, out), r.frames);
        for (std::size_t k = 0; k < out.size(); ++k) {
            const double at = position + static_cast<double>(k) / r.ratio;
            if (at < VariableResampler::reach(r.ratio)) continue;  // silence before the start
            ASSERT_NEAR(out[k], tone(at, hz), 2e-4) << "frame " << k;
        }
        position += static_cast<double>(r.frames) / r.ratio;
    }
}

TEST(VariableResampler, NothingBeyondTheReachChangesAnOutputFrame) {
    // An impulse at input frame 5000: every output frame farther from it than the reach is
    // exactly zero, at ratios above and below 1 (where the filter widens).
    for (double ratio : {1.0, 1.5, 0.5, 0.2}) {
        SCOPED_TRACE(ratio);
        std::vector<float> in(12000, 0.0f);
        in[5000] = 1.0f;
        Chunks input(in, 256);
        VariableResampler resampler = make(input);
        std::vector<float> out(static_cast<std::size_t>(10000 * ratio));
        ASSERT_EQ(resampler.read(ratio, out), out.size());
        const double reach = VariableResampler::reach(ratio);
        double widest = 0.0;
        for (std::size_t k = 0; k < out.size(); ++k) {
            const double distance = std::abs(static_cast<double>(k) / ratio - 5000.0);
            if (distance > reach) {
                ASSERT_EQ(out[k], 0.0f) << "frame " << k;
            }
            if (out[k] != 0.0f) widest = std::max(widest, distance);
        }
        // The reach is a bound, not a wild overestimate.
        EXPECT_GT(widest, reach / 2);
    }
}

TEST(VariableResampler, RatiosAreClampedAndTheTailEndsTheInput) {
    EXPECT_EQ(VariableResampler::clamp_ratio(std::nan("")), VariableResampler::min_ratio);
    EXPECT_EQ(VariableResampler::clamp_ratio(0.0), VariableResampler::min_ratio);
    EXPECT_EQ(VariableResampler::clamp_ratio(1e9), VariableResampler::max_ratio);
    EXPECT_EQ(VariableResampler::clamp_ratio(0.75), 0.75);

    // 1000 input frames at ratio 2 end after 2000 output frames, the tail of the filter
    // included, whatever the input points at once it has ended.
    Chunks input(tone_samples(1000, 300.0), 256);
    VariableResampler resampler = make(input);
    std::vector<float> out(5000);
    const std::size_t got = resampler.read(2.0, out);
    EXPECT_NEAR(static_cast<double>(got), 2000.0, 1.0);
    EXPECT_EQ(resampler.read(2.0, out), 0u);
}

}  // namespace
