// Which property changes are signalled, where the position runs to between states, and when a
// position counts as having jumped.

#include "platform/mpris/state_changes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform::mpris {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Ten seconds into a one-minute track at the default rate. The tests compare this state with a
// changed copy, so each difference comes from the change alone.
PlayerState playing_track() {
    PlayerState state;
    state.status = PlaybackStatus::playing;
    state.metadata.track_id = "/org/tallowhorn/track/1";
    state.metadata.length_us = 60'000'000;
    state.metadata.title = "a.wav";
    state.position_us = 10'000'000;
    state.can_play = state.can_pause = state.can_seek = true;
    return state;
}

// Copies the names into strings of their own, in the order given, so that the matchers can compare
// them with literals.
std::vector<std::string> names(const PlayerState& before, const PlayerState& after) {
    std::vector<std::string> out;
    for (std::string_view name : changed_properties(before, after)) out.emplace_back(name);
    return out;
}

TEST(ChangedProperties, EachSignalledFieldNamesItsProperty) {
    struct Case {
        const char* property;
        // Has to move its field away from the value in playing_track(), or no property would be
        // named and the case would fail.
        std::function<void(PlayerState&)> change;
    };
    const Case cases[] = {
        {"PlaybackStatus", [](PlayerState& s) { s.status = PlaybackStatus::paused; }},
        {"PlaybackStatus", [](PlayerState& s) { s.status = PlaybackStatus::stopped; }},
        {"Metadata", [](PlayerState& s) { s.metadata.track_id = "/org/tallowhorn/track/2"; }},
        {"Metadata", [](PlayerState& s) { s.metadata.title = "Horn Call"; }},
        {"Metadata", [](PlayerState& s) { s.metadata.artists = {"someone"}; }},
        {"Metadata", [](PlayerState& s) { s.metadata.length_us.reset(); }},
        {"Metadata", [](PlayerState& s) { s.metadata.file = "/music/a.wav"; }},
        {"Volume", [](PlayerState& s) { s.volume = 0.95; }},
        {"Rate", [](PlayerState& s) { s.rate = 1.25; }},
        {"Shuffle", [](PlayerState& s) { s.shuffle = true; }},
        {"CanPlay", [](PlayerState& s) { s.can_play = false; }},
        {"CanPause", [](PlayerState& s) { s.can_pause = false; }},
        {"CanSeek", [](PlayerState& s) { s.can_seek = false; }},
        {"CanGoNext", [](PlayerState& s) { s.can_go_next = true; }},
        {"CanGoPrevious", [](PlayerState& s) { s.can_go_previous = true; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that changes do not add up. The matcher wants exactly one
        // name, so a field that also touched a second property would fail.
        PlayerState after = playing_track();
        c.change(after);
        EXPECT_THAT(names(playing_track(), after), ElementsAre(c.property)) << c.property;
    }
}

TEST(ChangedProperties, ThePositionAndTheSeekCountAreNeverSignalledAsProperties) {
    PlayerState after = playing_track();
    // Five seconds forward and one more seek, both at once, still name nothing. The second check
    // covers two equal states.
    after.position_us += 5'000'000;
    after.seeks += 1;
    EXPECT_THAT(names(playing_track(), after), IsEmpty());
    EXPECT_THAT(names(playing_track(), playing_track()), IsEmpty());
}

TEST(ChangedProperties, SeveralChangesComeInOneFixedOrder) {
    PlayerState after = playing_track();
    // Set in a different order from the one expected, to show that the result follows a fixed
    // order of properties and not the order of the changes.
    after.can_go_next = true;
    after.shuffle = true;
    after.status = PlaybackStatus::paused;
    after.volume = 0.5;
    EXPECT_THAT(names(playing_track(), after),
                ElementsAre("PlaybackStatus", "Volume", "Shuffle", "CanGoNext"));
}

TEST(PositionAfter, RunsOnAtTheRateWhilePlaying) {
    struct Case {
        double rate;
        std::chrono::milliseconds elapsed;
        std::int64_t expected;
    };
    // The expected value is the start plus elapsed time times rate: 10000000 + 1500 ms x 2.0 =
    // 13000000. A negative time counts as zero, so -300 ms stays at 10000000 instead of falling to
    // 9700000.
    const Case cases[] = {
        {1.0, 0ms, 10'000'000},      {1.0, 1500ms, 11'500'000},
        {2.0, 1500ms, 13'000'000},   {0.25, 2000ms, 10'500'000},
        {4.0, 250ms, 11'000'000},    {1.0, -300ms, 10'000'000},  // a clock that went back
        {1.25, 10000ms, 22'500'000},
    };
    for (const Case& c : cases) {
        PlayerState state = playing_track();
        state.rate = c.rate;
        EXPECT_EQ(position_after(state, c.elapsed), c.expected)
            << "rate " << c.rate << " after " << c.elapsed.count() << " ms";
    }
}

TEST(PositionAfter, StopsAtTheLengthAndStandsStillUnlessPlaying) {
    PlayerState state = playing_track();
    // Fifty seconds are left at rate 1, so the three times lie just before the end, on it and just
    // past it; only the last is cut.
    EXPECT_EQ(position_after(state, 49999ms), 59'999'000);
    EXPECT_EQ(position_after(state, 50000ms), 60'000'000);
    EXPECT_EQ(position_after(state, 50001ms), 60'000'000);
    state.metadata.length_us.reset();  // an unknown length runs on
    // Ten seconds plus sixty, with no length to stop at.
    EXPECT_EQ(position_after(state, 60000ms), 70'000'000);
    // Five seconds pass in both states and are ignored.
    for (PlaybackStatus still : {PlaybackStatus::paused, PlaybackStatus::stopped}) {
        state.status = still;
        EXPECT_EQ(position_after(state, 5000ms), 10'000'000);
    }
}

// Within one track, a raised seek count or a step back of more than half a second is a jump. A
// different track id rules it out, whatever the other two say.
TEST(PositionJumped, SeeksAndBackwardRunsOfTheSameTrackAreJumps) {
    struct Case {
        const char* what;
        std::function<void(PlayerState&)> change;
        bool jumped;
    };
    // The limit itself is still allowed: 500000 µs back is no jump, 500001 is. A seek to the same
    // place counts although the position is equal, because the seek count decides.
    const Case cases[] = {
        {"ran on", [](PlayerState& s) { s.position_us += 100'000; }, false},
        {"stood still", [](PlayerState&) {}, false},
        {"a seek forward", [](PlayerState& s) { s.seeks += 1, s.position_us = 30'000'000; }, true},
        {"a seek to the same place", [](PlayerState& s) { s.seeks += 1; }, true},
        {"went back half a second", [](PlayerState& s) { s.position_us -= 500'000; }, false},
        {"went back more", [](PlayerState& s) { s.position_us -= 500'001; }, true},
        {"looped to the start", [](PlayerState& s) { s.position_us = 0; }, true},
        {"another track from its start",
         [](PlayerState& s) {
             s.metadata.track_id = "/org/tallowhorn/track/2";
             s.position_us = 0;
             s.seeks += 1;
         },
         false},
        {"stopped",
         [](PlayerState& s) {
             // Clearing the metadata also clears the track id, so the fall from 10 s to 0 is not
             // taken for a loop of the same track.
             s.metadata = {};
             s.position_us = 0;
         },
         false},
    };
    for (const Case& c : cases) {
        PlayerState after = playing_track();
        c.change(after);
        // The unchanged state comes first: the arguments are before and after, and swapping them
        // would turn a step back into a run forward.
        EXPECT_EQ(position_jumped(playing_track(), after), c.jumped) << c.what;
    }
}

TEST(StatusName, IsTheInterfacesWord) {
    // Compares the characters, not the pointers. Clients match these words exactly, so the capital
    // letter is part of the result.
    EXPECT_STREQ(status_name(PlaybackStatus::playing), "Playing");
    EXPECT_STREQ(status_name(PlaybackStatus::paused), "Paused");
    EXPECT_STREQ(status_name(PlaybackStatus::stopped), "Stopped");
}

}  // namespace
}  // namespace platform::mpris
