/*
 * Checks two lookups at their edges: the frame on which a song of a given length ends, and the
 * subtitle that shows at a given beat.
 */
#include "engine/track/player/song_timing.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using track::multisong::SubtitleTrack;
using track::player::active_subtitle;
using track::player::song_end_frame;

TEST(SongTiming, EndFrames) {
    // Eight beats at 120 bpm last 4 s, so 4 * 44100 = 176400 frames.
    EXPECT_EQ(song_end_frame({120, 1, 8}, 8), 176400u);
    EXPECT_EQ(song_end_frame({120, 1, 8}, -4), 0u);
    EXPECT_EQ(song_end_frame({120, 1, 8}, std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(song_end_frame({120, 1, 8}, std::numeric_limits<float>::infinity()),
              std::numeric_limits<std::uint64_t>::max());
}

TEST(SongTiming, ActiveSubtitle) {
    const SubtitleTrack track{{{"hello", 0}, {"world", 8}, {"", 12}, {"again", 16}}};
    // No text shows before the first entry. After that each one holds until the next begins, and
    // the last has no end.
    EXPECT_EQ(active_subtitle(track, -1), std::nullopt);
    EXPECT_EQ(active_subtitle(track, 0), "hello");
    EXPECT_EQ(active_subtitle(track, 7.9f), "hello");
    EXPECT_EQ(active_subtitle(track, 8), "world");
    EXPECT_EQ(active_subtitle(track, 13), std::nullopt);  // an empty text clears it
    EXPECT_EQ(active_subtitle(track, 100), "again");
    EXPECT_EQ(active_subtitle(SubtitleTrack{}, 4), std::nullopt);
}

}  // namespace
