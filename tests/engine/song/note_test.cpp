#include "engine/song/note.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using song::WavePoint;
using song::note::Note;
using song::note::NoteOverride;
using song::note::NoteSegment;
using song::note::Trajectory;

constexpr bool in = true, out = true;

Note plain(float duration) {
    Note n;
    n.sound = "lead";
    n.start = 4;
    n.pitch = 7;
    n.last_segment = NoteSegment::hold(duration);
    return n;
}

TEST(Note, DurationSumsThePath) {
    Note n = plain(1.5f);
    EXPECT_EQ(n.duration(), 1.5f);
    n.segments = {{2, 0.25f}, {-1, 0.0f}, {0, 2.0f}};
    EXPECT_EQ(n.duration(), 3.75f);
    EXPECT_TRUE(plain(2).pitch_curve().empty());
}

TEST(Note, TrajectoryFromCurve) {
    struct Case {
        const char* what;
        std::vector<WavePoint> points;
        float total;
        Trajectory expected;
    };
    const Case cases[] = {
        {"no points: flat", {}, 3, {{}, {0, 3, in, out}}},
        {"linear rise", {{0, 0}, {1, 2}}, 2, {{}, {2, 2, false, false}}},
        {"flat offset: jump then hold",
         {{0, 3, in, false}, {1, 3}},
         4,
         {{{3, 0, false, false}}, {0, 4, in, false}}},
        {"first point later: jump, hold to it, hold to the end",
         {{0.5f, 3}},
         4,
         {{{3, 0, false, false}, {0, 2, in, out}}, {0, 2, in, out}}},
        {"up and down, shapes from the starting point",
         {{0, 0, false, false}, {0.5f, 3, in, false}, {1, 0}},
         2,
         {{{3, 1, false, false}}, {-3, 1, in, false}}},
        {"ends early: tail hold",
         {{0, 0}, {0.5f, 2}},
         4,
         {{{2, 2, false, false}}, {0, 2, in, out}}},
        {"zero length", {{0, 0}, {1, 2}}, 0, {{}, {2, 0, false, false}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(song::note::trajectory_from_curve(c.points, c.total), c.expected) << c.what;
}

TEST(Note, PitchCurveRoundTrips) {
    struct Case {
        const char* what;
        std::vector<WavePoint> curve;
        float duration;
        std::vector<WavePoint> expected;
    };
    const Case cases[] = {
        {"linear rise comes back as given", {{0, 0}, {1, 2}}, 2, {{0, 0}, {1, 2}}},
        {"an immediate offset becomes the first value",
         {{0, 3, in, out}, {1, 3}},
         2,
         {{0, 3, in, out}, {1, 3}}},
        {"ease glide", {{0, 0, in, out}, {1, 2}}, 4, {{0, 0, in, out}, {1, 2}}},
        {"up and down",
         {{0, 0}, {0.5f, 3, in, false}, {1, 0}},
         2,
         {{0, 0}, {0.5f, 3, in, false}, {1, 0}}},
        {"late first point", {{0.5f, 3}}, 4, {{0, 3, in, out}, {0.5f, 3, in, out}, {1, 3}}},
        {"ends early", {{0, 0}, {0.5f, 2}}, 4, {{0, 0}, {0.5f, 2, in, out}, {1, 2}}},
    };
    for (const Case& c : cases) {
        Note n = plain(c.duration);
        n.set_pitch_curve(c.curve);
        EXPECT_EQ(n.duration(), c.duration) << c.what;
        EXPECT_EQ(n.pitch_curve(), c.expected) << c.what;
        // Laying the curve once more gives the same path.
        Note again = plain(c.duration);
        again.set_pitch_curve(n.pitch_curve());
        EXPECT_EQ(again.trajectory(), n.trajectory()) << c.what;
    }
}

TEST(Note, PitchCurveOfAZeroLengthNote) {
    Note n = plain(0);
    n.set_pitch_curve({{0, 0}, {1, 2}});
    EXPECT_EQ(n.pitch_curve(), (std::vector<WavePoint>{{0, 2}}));
}

TEST(Note, OverrideReplacesOnlyWhatItNames) {
    Note n = plain(2);
    n.volume = 0.8f;
    n.volume_curve = {{0, 1}, {1, 0.5f}};
    n.text = "la";
    n.text_apostrophe = true;
    n.arpeggio = {0, 4, 7};
    n.arpeggio_rate = 8;
    n.pitch_repeat = 2;
    n.volume_repeat = 3;

    EXPECT_EQ(n.apply_override(NoteOverride{}), n);

    NoteOverride change;
    change.index = 5;
    change.pitch = -2;
    change.start = 1;
    change.volume = 0.25f;
    change.text = "lo";
    Note expected = n;
    expected.pitch = -2;
    expected.start = 1;
    expected.volume = 0.25f;
    expected.text = "lo";
    EXPECT_EQ(n.apply_override(change), expected);
}

TEST(Note, OverrideRebuildsThePitchPath) {
    Note gliding = plain(2);
    gliding.set_pitch_curve({{0, 0, in, out}, {1, 2}});

    struct Case {
        const char* what;
        Note note;
        NoteOverride change;
        Trajectory expected;
    };
    const auto with = [](auto set) {
        NoteOverride o;
        set(o);
        return o;
    };
    const Case cases[] = {
        {"duration of a flat note",
         plain(2),
         with([](auto& o) { o.duration = 3; }),
         {{}, {0, 3, in, out}}},
        {"duration re-lays the glide",
         gliding,
         with([](auto& o) { o.duration = 4; }),
         {{}, {2, 4, in, out}}},
        {"glide over the note",
         plain(2),
         with([](auto& o) { o.glide = 3; }),
         {{}, {3, 2, in, out}}},
        {"glide 0 flattens", gliding, with([](auto& o) { o.glide = 0; }), {{}, {0, 2, in, out}}},
        {"glide over a new duration",
         plain(2),
         with([](auto& o) {
             o.glide = -1;
             o.duration = 1;
         }),
         {{}, {-1, 1, in, out}}},
        {"pitch curve wins over glide",
         plain(2),
         with([](auto& o) {
             o.glide = 5;
             o.pitch_curve = std::vector<WavePoint>{{0, 1}, {1, 1}};
         }),
         {{{1, 0, false, false}}, {0, 2, false, false}}},
    };
    for (const Case& c : cases) {
        const Note result = c.note.apply_override(c.change);
        EXPECT_EQ(result.trajectory(), c.expected) << c.what;
        EXPECT_EQ(result.pitch, c.note.pitch) << c.what;
        EXPECT_EQ(result.sound, c.note.sound) << c.what;
    }
}

}  // namespace
