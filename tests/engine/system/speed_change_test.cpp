// A sink whose speed changes while it plays: between the straight way (speed 1 at the device's
// rate) and the resampler, and between ratios. No frame of the source may be lost or repeated
// and the wave may not step, whatever the device's rate.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/system/sink.hpp"
#include "platform/resample/variable_resampler.hpp"
#include "tests/common/allocation_watch.hpp"
#include "tests/engine/system/test_sources.hpp"

namespace {

using engine::system::Sink;
using platform::resample::VariableResampler;
using test_sources::OfflineRig;
using test_sources::VectorSource;

constexpr std::size_t source_frames = 44100;

// Channel c of the source at a (fractional) source frame: a tone around 0.5 that never comes
// near zero, so that the end of the output shows as the first silent frame.
double wave(double frame, unsigned rate, unsigned c) {
    const double hz = c == 0 ? 220.0 : 330.0;
    return 0.5 + 0.35 * std::sin(2.0 * std::numbers::pi * hz * frame / rate);
}

struct Rates {
    unsigned device_rate;
    unsigned source_rate;
    unsigned source_channels;
    unsigned device_channels;
};

struct Segment {
    float speed;
    std::size_t frames;  // device frames; 0: until the source has ended
};

std::vector<float> source_samples(const Rates& r) {
    std::vector<float> samples(source_frames * r.source_channels);
    for (std::size_t f = 0; f < source_frames; ++f)
        for (unsigned c = 0; c < r.source_channels; ++c)
            samples[f * r.source_channels + c] =
                static_cast<float>(wave(static_cast<double>(f), r.source_rate, c));
    return samples;
}

// Device channel c of source frame `frame` as the device gets it: the channel itself, a mono
// source on every channel, or a stereo pair folded to mono.
template <class Get>
auto on_device(const Rates& r, unsigned c, Get get) {
    if (r.source_channels == r.device_channels) return get(c);
    if (r.source_channels == 1) return get(0u);
    return (get(0u) + get(1u)) * 0.5f;
}

struct Played {
    std::vector<float> out;            // device frames, silent after the end
    std::vector<std::size_t> starts;   // first device frame of each segment
    std::vector<double> start_frames;  // source frame where each segment should start
    std::vector<double> positions;     // the sink's position after each segment, seconds
    std::size_t end_frame = 0;         // device frames rendered in all
    std::size_t allocations = 0;
    std::size_t frees = 0;
};

double source_per_device(const Rates& r, float speed) {
    return static_cast<double>(speed) * r.source_rate / r.device_rate;
}

Played play(const Rates& r, std::span<const Segment> schedule) {
    OfflineRig rig(r.device_rate, r.device_channels);
    Sink sink = std::move(*rig.system.create_sink());
    sink.append(
        std::make_unique<VectorSource>(source_samples(r), r.source_channels, r.source_rate));

    Played run;
    run.out.assign(4 * source_frames * r.device_channels, 0.0f);
    run.starts.reserve(schedule.size());
    run.start_frames.reserve(schedule.size());
    run.positions.reserve(schedule.size());
    const std::size_t capacity = run.out.size() / r.device_channels;
    std::size_t at = 0;
    double source_frame = 0.0;
    {
        allocation_watch::AllocationWatch watch;
        for (const Segment& segment : schedule) {
            sink.set_speed(segment.speed);
            run.starts.push_back(at);
            run.start_frames.push_back(source_frame);
            const std::size_t until = segment.frames > 0 ? at + segment.frames : capacity;
            while (at < until && !(segment.frames == 0 && sink.empty())) {
                const std::size_t n = std::min<std::size_t>(until - at, 700);
                rig.output->render(std::span<float>(run.out.data() + at * r.device_channels,
                                                    n * r.device_channels));
                at += n;
            }
            source_frame +=
                static_cast<double>(segment.frames) * source_per_device(r, segment.speed);
            run.positions.push_back(common::to_seconds(sink.position()));
        }
        run.allocations = allocation_watch::allocations;
        run.frees = allocation_watch::frees;
    }
    run.end_frame = at;
    return run;
}

TEST(SinkSpeedChange, NoFrameIsLostOrRepeatedAndTheWaveDoesNotStep) {
    const Rates rates[] = {
        {44100, 44100, 2, 2},  // speed 1 goes straight through
        {44100, 44100, 1, 2},  // the same from a mono source
        {48000, 44100, 2, 2},  // always resampled
        {48000, 48000, 2, 1},  // straight through at another rate, folded to mono
    };
    const std::vector<Segment> schedules[] = {
        {{1.0f, 3000}, {2.0f, 2500}, {1.0f, 4100}, {0.8f, 5000}, {1.0f, 0}},
        // Short stretches, changes between two ratios, a start of the resampler so early in the
        // stream that fewer frames than its filter's reach lie behind it, and a return to speed 1
        // three quarters of the way between two frames.
        {{1.0f, 50},
         {2.0f, 1000},
         {1.0f, 7},
         {1.5f, 334},
         {0.5f, 1000},
         {1.0f, 1},
         {2.0f, 10},
         {1.25f, 203},
         {1.0f, 0}},
        // Starting resampled and ending resampled.
        {{2.0f, 4000}, {1.0f, 3333}, {1.25f, 0}},
    };
    for (const Rates& r : rates) {
        const std::vector<float> samples = source_samples(r);
        for (std::size_t s = 0; s < std::size(schedules); ++s) {
            const std::vector<Segment>& schedule = schedules[s];
            SCOPED_TRACE(testing::Message() << "device " << r.device_rate << " Hz x"
                                            << r.device_channels << ", source " << r.source_rate
                                            << " Hz x" << r.source_channels << ", schedule " << s);
            const Played run = play(r, schedule);
            EXPECT_EQ(run.allocations, 0u);
            EXPECT_EQ(run.frees, 0u);
            const unsigned dc = r.device_channels;
            auto frame_at = [&](std::size_t j, unsigned c) { return run.out[j * dc + c]; };

            // Where each output frame should lie in the source, segment by segment.
            std::vector<double> ideal(run.end_frame);
            std::vector<bool> straight(run.end_frame);
            for (std::size_t i = 0; i < schedule.size(); ++i) {
                const std::size_t last =
                    i + 1 < schedule.size() ? run.starts[i + 1] : run.end_frame;
                for (std::size_t j = run.starts[i]; j < last; ++j) {
                    ideal[j] = run.start_frames[i] + static_cast<double>(j - run.starts[i]) *
                                                         source_per_device(r, schedule[i].speed);
                    straight[j] = schedule[i].speed == 1.0f && r.source_rate == r.device_rate;
                }
                // The position is the source time of the next frame.
                const double next = i + 1 < schedule.size() ? run.start_frames[i + 1]
                                                            : static_cast<double>(source_frames);
                if (i + 1 < schedule.size()) {
                    EXPECT_NEAR(run.positions[i] * r.source_rate, next, 1.0) << "segment " << i;
                }
            }

            // The length: every source frame played once, at the speed of its segment. The
            // straight way ends exactly (but for the rounding of where it starts); the resampler
            // within a frame.
            const Segment& final_segment = schedule.back();
            const double final_frames = (source_frames - run.start_frames.back()) /
                                        source_per_device(r, final_segment.speed);
            std::size_t length = 0;
            while (length < run.end_frame && frame_at(length, 0) != 0.0f) ++length;
            const bool ends_straight =
                final_segment.speed == 1.0f && r.source_rate == r.device_rate;
            EXPECT_NEAR(static_cast<double>(length),
                        static_cast<double>(run.starts.back()) + final_frames,
                        ends_straight ? 0.5 : 1.5);
            for (std::size_t j = length; j < run.end_frame; ++j)
                ASSERT_EQ(frame_at(j, 0), 0.0f) << "after the end, frame " << j;

            // Every frame where it belongs: the straight way bit for bit, the resampler close to
            // the wave at its position (but for the silence the filter sees before the first and
            // after the last frame).
            double largest_step = 0.0;
            for (std::size_t j = 0; j < length; ++j) {
                for (unsigned c = 0; c < dc; ++c) {
                    if (straight[j]) {
                        const auto frame = static_cast<std::size_t>(std::llround(ideal[j]));
                        const float expected = on_device(r, c, [&](unsigned sc) {
                            return samples[frame * r.source_channels + sc];
                        });
                        ASSERT_EQ(frame_at(j, c), expected) << "straight, frame " << j;
                        continue;
                    }
                    const double edge = VariableResampler::reach(0.5);
                    if (ideal[j] < edge || ideal[j] > source_frames - edge) continue;
                    const double expected = on_device(
                        r, c, [&](unsigned sc) { return wave(ideal[j], r.source_rate, sc); });
                    ASSERT_NEAR(frame_at(j, c), expected, 2e-3) << "resampled, frame " << j;
                }
                if (j == 0) continue;
                for (unsigned c = 0; c < dc; ++c) {
                    auto ideal_at = [&](std::size_t k) {
                        return on_device(
                            r, c, [&](unsigned sc) { return wave(ideal[k], r.source_rate, sc); });
                    };
                    largest_step = std::max(largest_step, std::abs(ideal_at(j) - ideal_at(j - 1)));
                }
            }
            // At the changes themselves no step larger than the wave's own.
            for (std::size_t i = 1; i < schedule.size(); ++i) {
                const std::size_t at = run.starts[i];
                if (at == 0 || at >= length) continue;
                for (unsigned c = 0; c < dc; ++c)
                    EXPECT_LE(std::abs(frame_at(at, c) - frame_at(at - 1, c)), largest_step + 2e-3)
                        << "change " << i << " at frame " << at;
            }
        }
    }
}

}  // namespace
