// The tempo map: seconds at ticks across changes in any track, the tempo in force, and the
// changes a listener hears between two ticks.

#include "engine/track/midi/tempo_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/track/midi/midi_reader.hpp"
#include "tests/engine/track/midi/smf_builder.hpp"

namespace track::midi {
namespace {

using testing::smf;
using testing::Track;

// The tracks go through SMF bytes and read_midi, so the tests feed TempoMap what the reader gives.
// EXPECT_TRUE records a failed read without stopping the test; an empty MidiFile then stands in,
// because a failed result must not be dereferenced.
MidiFile file_of(int division, const std::vector<Track>& tracks) {
    const auto file = read_midi(smf(1, division, tracks));
    EXPECT_TRUE(file);
    return file ? *file : MidiFile{};
}

TEST(TempoMap, SecondsAtTicksFollowEveryChange) {
    struct Case {
        std::string name;
        int division;
        std::vector<Track> tracks;
        std::vector<std::pair<std::uint64_t, double>> seconds_at;
        std::vector<std::pair<std::uint64_t, double>> bpm_at;
    };
    // Tempos are microseconds per quarter note, so 400000 is 60000000 / 400000 = 150 bpm. In the
    // two-track case the events merge by tick: 96 ticks at 0.5 s, 96 at 0.25 s and 96 at 1 s reach
    // 0.5, 0.75 and 1.75 seconds. A tempo holds from its own tick on, hence 120 at tick 959 and 60
    // at 960.
    const std::vector<Case> cases = {
        {"no tempo event: 120 bpm",
         96,
         {Track()},
         {{0, 0}, {96, 0.5}, {960, 5}},
         {{0, 120}, {5000, 120}}},
        {"120 until the first event",
         480,
         {Track().tempo(960, 1000000)},
         {{480, 0.5}, {960, 1.0}, {1440, 2.0}},
         {{959, 120}, {960, 60}}},
        {"a count-in, then faster",
         96,
         {Track().tempo(0, 1000000).tempo(96, 400000)},
         {{96, 1.0}, {192, 1.4}, {288, 1.8}},
         {{0, 60}, {95, 60}, {96, 150}}},
        {"up and down, in two tracks",
         96,
         {Track().tempo(0, 500000).tempo(192, 1000000), Track().tempo(96, 250000)},
         {{96, 0.5}, {192, 0.75}, {288, 1.75}},
         {{96, 240}, {192, 60}}},
        {"on one tick the later track holds",
         96,
         {Track().tempo(0, 500000).tempo(96, 250000), Track().tempo(96, 1000000)},
         {{96, 0.5}, {192, 1.5}},
         {{96, 60}}},
        {"events of no tempo are skipped",
         96,
         {Track().tempo(0, 0).meta(0, 0x51, "\x07\xA1").tempo(96, 1000000)},
         {{96, 0.5}, {192, 1.5}},
         {{0, 120}, {96, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempoMap map(file_of(c.division, c.tracks), static_cast<std::uint32_t>(c.division));
        for (const auto& [tick, seconds] : c.seconds_at)
            EXPECT_DOUBLE_EQ(map.seconds(tick), seconds) << tick;
        for (const auto& [tick, bpm] : c.bpm_at) EXPECT_DOUBLE_EQ(map.bpm_at(tick), bpm) << tick;
    }
}

TEST(TempoMap, BeatsAtTheSongsTempo) {
    const TempoMap map(file_of(96, {Track().tempo(0, 1000000).tempo(96, 500000)}), 96);
    // One second of count-in is two beats at 120.
    EXPECT_DOUBLE_EQ(map.beats(96, 120), 2.0);
    // Tick 192 lies 1.0 + 0.5 = 1.5 seconds in, which is 3 beats at 120 and 1.5 at 60. The second
    // argument only turns seconds into beats and need not be a tempo of the file.
    EXPECT_DOUBLE_EQ(map.beats(192, 120), 3.0);
    EXPECT_DOUBLE_EQ(map.beats(192, 60), 1.5);
}

TEST(TempoMap, ChangesAListenerHears) {
    struct Case {
        std::string name;
        Track track;
        std::uint64_t from, to;
        std::size_t count;
        double slowest, fastest;
    };
    // Event times are deltas, so two steps of 96 land on ticks 96 and 192, and a range ending at
    // 150 hears only the first. A change exactly on `from` is already in force there and is not
    // counted. The slowest and fastest include the tempo at `from`: 600000 is 100 bpm, so a later
    // 120 gives 100 to 120 with a count of 1.
    const std::vector<Case> cases = {
        {"none", Track(), 0, 1000, 0, 120, 120},
        {"only before the first note", Track().tempo(0, 1000000).tempo(96, 500000), 96, 1000, 0,
         120, 120},
        {"a repeat of the tempo in force is no change",
         Track().tempo(0, 500000).tempo(96, 500000).tempo(96, 500000).tempo(96, 500000), 0, 1000, 0,
         120, 120},
        {"up then down", Track().tempo(0, 500000).tempo(96, 250000).tempo(96, 750000), 0, 1000, 2,
         80, 240},
        {"after the last note does not count",
         Track().tempo(0, 500000).tempo(96, 250000).tempo(96, 750000), 0, 150, 1, 120, 240},
        {"the tempo in force at the start counts", Track().tempo(0, 600000).tempo(192, 500000), 96,
         1000, 1, 100, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempoMap map(file_of(96, {c.track}), 96);
        const TempoMap::Changes changes = map.changes_between(c.from, c.to);
        EXPECT_EQ(changes.count, c.count);
        EXPECT_DOUBLE_EQ(changes.slowest, c.slowest);
        EXPECT_DOUBLE_EQ(changes.fastest, c.fastest);
    }
}

}  // namespace
}  // namespace track::midi
