#include "engine/system/frame_history.hpp"

#include <gtest/gtest.h>

namespace {

using engine::system::FrameHistory;

// Appends `frames` frames whose samples are frame * 10 + channel, as far as the seam allows.
std::size_t append(FrameHistory& history, std::size_t frames) {
    const std::span<float> space = history.append_space(frames);
    const std::size_t n = space.size() / history.channels();
    for (std::size_t f = 0; f < n; ++f)
        for (unsigned c = 0; c < history.channels(); ++c)
            space[f * history.channels() + c] = static_cast<float>((history.end() + f) * 10 + c);
    history.commit(n);
    return n;
}

TEST(FrameHistory, KeepsTheNewestFramesByNumberAcrossTheSeam) {
    FrameHistory history(2, 5);
    EXPECT_EQ(history.end(), 0u);
    EXPECT_EQ(history.contiguous(0, 10), 0u) << "nothing held yet";

    // Appends stop at the seam and go on from the ring's start.
    const struct {
        std::size_t asked, got;
        std::uint64_t end, oldest;
    } steps[] = {{3, 3, 3, 0}, {4, 2, 5, 0},  {1, 1, 6, 1},
                 {0, 0, 6, 1}, {9, 4, 10, 5}, {2, 2, 12, 7}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "append " << s.asked << " at " << history.end());
        EXPECT_EQ(append(history, s.asked), s.got);
        EXPECT_EQ(history.end(), s.end);
        EXPECT_EQ(history.oldest(), s.oldest);
    }

    // Every held frame reads back; the contiguous stretch ends at the seam or the newest frame.
    for (std::uint64_t frame = 7; frame < 12; ++frame) {
        for (unsigned c = 0; c < 2; ++c)
            EXPECT_EQ(history.at(frame)[c], static_cast<float>(frame * 10 + c)) << frame;
        const std::size_t to_seam = 5 - frame % 5;
        EXPECT_EQ(history.contiguous(frame, 10), std::min<std::size_t>(to_seam, 12 - frame));
        EXPECT_EQ(history.contiguous(frame, 1), 1u);
    }
    EXPECT_EQ(history.contiguous(6, 10), 0u) << "overwritten";
    EXPECT_EQ(history.contiguous(12, 10), 0u) << "not yet pulled";

    history.clear();
    EXPECT_EQ(history.end(), 0u);
    EXPECT_EQ(history.oldest(), 0u);
    EXPECT_EQ(history.contiguous(0, 10), 0u);
    EXPECT_EQ(append(history, 2), 2u);
    EXPECT_EQ(history.at(1)[1], 11.0f);
}

}  // namespace
