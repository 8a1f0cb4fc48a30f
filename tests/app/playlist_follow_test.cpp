// When the playlist view scrolls to the entry that plays.

#include "app/playlist_follow.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

using namespace std::chrono_literals;
using Clock = PlaylistFollow::Clock;

TEST(PlaylistFollow, ScrollsWhenTheEntryChangesUnlessTheUserScrolledLately) {
    const Clock::time_point t0{};
    PlaylistFollow follow;
    EXPECT_TRUE(follow.follow(0, 0, t0));        // the first entry that plays
    EXPECT_FALSE(follow.follow(0, 0, t0 + 1s));  // the same entry: the list stays
    // Our own scroll lands in the next frame and is not the user's.
    EXPECT_TRUE(follow.follow(8, 0, t0 + 2s));
    EXPECT_FALSE(follow.follow(8, 120, t0 + 2s + 16ms));
    EXPECT_TRUE(follow.follow(9, 120, t0 + 3s));
    EXPECT_FALSE(follow.follow(9, 140, t0 + 3s + 16ms));

    // The user scrolls (the offset moves on its own): changes within the hold keep the list.
    EXPECT_FALSE(follow.follow(9, 40, t0 + 10s));
    EXPECT_FALSE(follow.follow(10, 40, t0 + 10s + PlaylistFollow::user_scroll_hold - 1ms));
    // The change happened while held: it is not caught up later.
    EXPECT_FALSE(follow.follow(10, 40, t0 + 20s));
    // After the hold the next change scrolls again.
    EXPECT_TRUE(follow.follow(0, 40, t0 + 21s));
}

TEST(PlaylistFollow, NothingPlayingScrollsNowhere) {
    const Clock::time_point t0{};
    PlaylistFollow follow;
    EXPECT_FALSE(follow.follow(std::nullopt, 0, t0));
    EXPECT_TRUE(follow.follow(3, 0, t0 + 1s));
    EXPECT_FALSE(follow.follow(std::nullopt, 0, t0 + 2s));
    EXPECT_TRUE(follow.follow(3, 0, t0 + 3s));  // the same entry again after nothing
    EXPECT_FALSE(follow.follow(3, 0, t0 + 3s + 16ms));
    // A small drift of the offset (rounding) is not a scroll.
    EXPECT_FALSE(follow.follow(3, 0.25f, t0 + 4s));
    EXPECT_TRUE(follow.follow(4, 0.25f, t0 + 4s + 16ms));
}

}  // namespace
}  // namespace app
