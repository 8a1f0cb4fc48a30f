/*
 * Checks where a layer's cursor lands for a given start frame, on construction and on a later
 * seek. Frames go in and sample indexes come out, two per frame. A plain layer stops at its end; a
 * looping one folds later frames back into the part from its loop start to its end.
 */
#include "engine/track/mixer/mixer_layer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using track::mixer::MixerLayer;

struct NewCase {
    const char* name;
    std::size_t frames;
    bool looping;
    std::uint64_t loop_start_frame;
    std::uint64_t start_frame;
    // Clamped to the buffer, so frame 12 of 10 gives 20; a layer that does not loop gets 0
    // whatever was asked.
    std::size_t loop_start;  // expected, in samples
    std::size_t cursor;      // expected, in samples
};

TEST(MixerLayerNew, PlacesTheCursorAndWrapsIntoTheLoop) {
    // Doubling this to samples overflows 64 bits. The saturated start lands on frame 7, where
    // exact arithmetic would give frame 9.
    constexpr std::uint64_t far = std::numeric_limits<std::uint64_t>::max();
    const NewCase cases[] = {
        {"plain, inside", 10, false, 4, 3, 0, 6},
        {"plain, past the end stays at the end", 10, false, 4, 23, 0, 20},
        {"looping, inside the first pass", 10, true, 4, 3, 8, 6},
        {"looping, a later pass: 4 + (23 - 10) mod 6 = frame 5", 10, true, 4, 23, 8, 10},
        {"looping, exactly at the end lands on the loop start", 10, true, 4, 10, 8, 8},
        {"16-frame loop from 4 entered at 40: 4 + 24 mod 12 = 4", 16, true, 4, 40, 8, 8},
        {"loop start past the buffer: no wrap", 10, true, 12, 23, 20, 20},
        {"whole-buffer loop", 10, true, 0, 25, 0, 10},
        {"empty buffer", 0, true, 0, 5, 0, 0},
        {"far start saturates onto a frame of the loop", 10, true, 4, far, 8, 14},
        {"far loop start is clamped to the length", 10, true, far, 3, 20, 6},
    };
    for (const NewCase& c : cases) {
        SCOPED_TRACE(c.name);
        MixerLayer layer(std::vector<float>(2 * c.frames, 0.0f), c.looping, c.loop_start_frame,
                         c.start_frame);
        EXPECT_EQ(layer.looping, c.looping);
        EXPECT_EQ(layer.loop_start, c.loop_start);
        EXPECT_EQ(layer.cursor, c.cursor);
        EXPECT_EQ(layer.samples.size(), 2 * c.frames);
    }
}

TEST(MixerLayerNew, SeekUsesTheSameWrap) {
    MixerLayer layer(std::vector<float>(20, 0.0f), true, 4, 0);
    layer.seek_to_frame(23);
    EXPECT_EQ(layer.cursor, 10u);  // frame 5
    layer.seek_to_frame(9);
    // Frame 9 is still in the first pass, so it is not wrapped.
    EXPECT_EQ(layer.cursor, 18u);
    MixerLayer plain(std::vector<float>(20, 0.0f), false, 0, 0);
    plain.seek_to_frame(23);
    EXPECT_EQ(plain.cursor, 20u);
}

}  // namespace
