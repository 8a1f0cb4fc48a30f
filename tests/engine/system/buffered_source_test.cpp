/*
 * Checks a wrapper that buffers an inner source, under both of its underrun policies. With Wait
 * the consumer gets the exact sequence; with Silence it gets full blocks padded with zeros when
 * data is late. Ramp sources, whose samples equal their index, reveal a lost, repeated or stale
 * sample by its value alone.
 */
#include "engine/system/buffered_source.hpp"

#include <gtest/gtest.h>

#include "tests/engine/system/test_sources.hpp"

namespace {

using engine::system::BufferedSource;
using test_sources::VectorSource;
using namespace std::chrono_literals;

TEST(BufferedSource, DeliversEverySampleInOrderThenEnds) {
    for (auto underrun : {BufferedSource::Underrun::Wait, BufferedSource::Underrun::Silence}) {
        // Indices up to 200000 are below 2^24, so each one is exact as a float.
        const std::size_t n = 200000;  // several rings full
        BufferedSource buffered(
            std::make_unique<VectorSource>(test_sources::ramp(n), 1, 44100, false), underrun);
        EXPECT_EQ(buffered.channels(), 1u);
        EXPECT_EQ(buffered.sample_rate(), 44100u);
        std::vector<float> block(777);
        std::size_t at = 0;
        for (;;) {
            const std::size_t got = buffered.fill(block);
            // The ramp holds a true 0 only at sample 0, so later zeros are padding and leave at
            // unchanged. Padding ahead of sample 0 does no harm: the first zero counts as sample 0
            // and the real one is then skipped.
            for (std::size_t i = 0; i < got; ++i) {
                // A real-time consumer may meet silence while the producer catches up.
                if (underrun == BufferedSource::Underrun::Silence && block[i] == 0.0f && at != 0)
                    continue;
                ASSERT_EQ(block[i], static_cast<float>(at)) << at;
                ++at;
            }
            if (got < block.size()) break;
        }
        // The loop ends on a short block, so only this total catches a source that ended too
        // early.
        EXPECT_EQ(at, n);
    }
}

TEST(BufferedSource, SeekFlushesWhatWasBufferedBefore) {
    BufferedSource buffered(
        std::make_unique<VectorSource>(test_sources::ramp(441000), 1, 44100, false),
        BufferedSource::Underrun::Wait);
    std::vector<float> block(100);
    buffered.fill(block);
    // At 44100 Hz, 2 s is sample 88200. The second seek goes backwards, to the start.
    for (auto [target, first] : {std::pair{2s, 88200.0f}, std::pair{0s, 0.0f}}) {
        ASSERT_TRUE(buffered.try_seek(target).has_value());
        buffered.fill(block);
        EXPECT_EQ(block[0], first);
        EXPECT_EQ(block[99], first + 99);
    }
}

TEST(BufferedSource, ARealTimeConsumerNeverWaitsForTheProducer) {
    // After its first samples the inner source stalls until released.
    class Stalling : public VectorSource {
    public:
        Stalling() : VectorSource(std::vector<float>(1'000'000, 0.5f), 1, 44100, false) {}
        std::size_t fill(std::span<float> out) override {
            while (stall.load() && !release.load()) std::this_thread::sleep_for(1ms);
            return VectorSource::fill(out);
        }
        // Written by the test while fill may be polling on another thread, hence atomic.
        std::atomic<bool> stall{false};
        std::atomic<bool> release{false};
    };
    auto inner = std::make_unique<Stalling>();
    // Moving the unique_ptr leaves the object where it is, so this pointer stays valid as long as
    // buffered owns it.
    Stalling* stalling = inner.get();
    stalling->stall.store(true);
    stalling->release.store(true);  // let the first fill through, then stall
    BufferedSource buffered(std::move(inner), BufferedSource::Underrun::Silence);
    stalling->release.store(false);

    std::vector<float> block(44100);  // more than the ring holds
    bool met_silence = false;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buffered.fill(block), block.size());
        // The inner samples are all 0.5, so a 0 can only be padding.
        met_silence = met_silence || block.back() == 0.0f;
    }
    EXPECT_TRUE(met_silence);
    // The stall must be lifted before buffered is destroyed, as a fill caught in the polling loop
    // could not return otherwise. The checks above use EXPECT, which does not leave the test
    // early, so this line is reached.
    stalling->release.store(true);
}

}  // namespace
