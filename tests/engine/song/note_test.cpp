/*
 * Checks how a note's pitch path and its pitch curve turn into each other. A curve gives offsets
 * from the note's pitch at fractions of its length; a path is a run of segments, each with a pitch
 * step and a duration, closed by a last segment. Laying a curve turns differences between points
 * into steps, and reading the curve back sums them up again. Where rounding would make that second
 * curve lay another path, the note also keeps the curve it was given. Overrides build on this,
 * since a new duration, glide or curve rebuilds the path.
 */
#include "engine/song/note.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using song::WavePoint;
using song::note::Note;
using song::note::NoteOverride;
using song::note::NoteSegment;
using song::note::Trajectory;

// Stand for the two ease flags of points and segments in the tables below; a flag left out of a
// point is false, which is linear.
constexpr bool in = true, out = true;

// Builds a flat note with one hold as its whole path. Start and pitch are not 0, so an override
// that wrongly reset them would show.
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
    // Only durations count, not pitch steps: 0.25 + 0 + 2 from the segments and 1.5 from the last
    // one make 3.75. These values are exact in binary, so the comparison can be exact too.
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
    // Expected segments read as step, duration, ease in, ease out. In the up-and-down row the
    // points at 0, 0.5 and 1 over a total of 2 give two stretches of 1, with steps 3 - 0 = 3 and 0
    // - 3 = -3. A first value other than 0 needs a jump of no length before it, because a path
    // starts at offset 0.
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
    // Input and output differ where the path had to add holds: a lone point at 0.5 returns as
    // three points, since the offset is held from 0 and on to 1. A jump at the very start returns
    // as the value of the first point, not as a point of its own.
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
        // A stretch of no length that changes nothing is a point of the curve, not an offset:
        // every point at x 0 stays, however many there are.
        {"points sharing x 0, all flat",
         {{0, 0}, {0, 0}, {0, 0, in, out}, {1, 0}},
         1.5f,
         {{0, 0}, {0, 0}, {0, 0, in, out}, {1, 0}}},
        {"two points at x 0, then a rise",
         {{0, 0}, {0, 0, in, out}, {1, 2}},
         3,
         {{0, 0}, {0, 0, in, out}, {1, 2}}},
        {"a flat start of no length before an offset",
         {{0, 0}, {0, 0, in, false}, {0, 3}, {1, 3}},
         2,
         {{0, 0}, {0, 0, in, false}, {0, 3}, {1, 3}}},
        {"a jump inside",
         {{0, 0}, {0.5f, 2}, {0.5f, -1}, {1, 0}},
         2,
         {{0, 0}, {0.5f, 2}, {0.5f, -1}, {1, 0}}},
        {"out of order",
         {{0, 0}, {0.75f, 2}, {0.25f, -1}, {1, 0}},
         4,
         {{0, 0}, {0.75f, 2}, {0.25f, -1}, {1, 0}}},
    };
    for (const Case& c : cases) {
        // The duration must be in place before the curve is laid, because the fractions are spread
        // over the length the note has at that moment.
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
    // With no length every x falls on 0, and the rise from 0 to 2 becomes a jump at the start. It
    // is read back as a first value of 2, leaving a single point.
    n.set_pitch_curve({{0, 0}, {1, 2}});
    EXPECT_EQ(n.pitch_curve(), (std::vector<WavePoint>{{0, 2}}));
    // A jump of no length at the start is the curve's first value whatever its shape; one that
    // changes nothing stays a point.
    n.set_pitch_curve({{0, 0, in, out}, {0.5f, 3}, {1, 5}});
    EXPECT_EQ(n.pitch_curve(), (std::vector<WavePoint>{{0, 3}, {0, 5}}));
    n.set_pitch_curve({{0, 0}, {0, 0, in, out}, {1, 5}});
    EXPECT_EQ(n.pitch_curve(), (std::vector<WavePoint>{{0, 0}, {0, 0, in, out}, {0, 5}}));
}

// Laying a curve rounds (products of x and the length, differences of y), and the path's own
// curve cannot always lay the same path again: 0.5 to 0.001 is a step of -0.499, which from 0.5
// ends at 0.000999987, and the next step of -1.001 from there misses -1. The note then keeps the
// curve it was laid from, which lays exactly its path; where its own curve does, it keeps nothing.
TEST(Note, KeepsTheCurveItWasLaidFromOnlyWhereItsOwnWouldLayAnotherPath) {
    const std::vector<WavePoint> rounding = {{0, 0.5f, in, out}, {0.5f, 0.001f, in, out}, {1, -1}};
    // Its steps of 0.5, 2.5 and -4 are exact in float, so summing them returns the same values and
    // no curve needs keeping.
    const std::vector<WavePoint> exact = {{0, 0.5f}, {0.5f, 3, in, false}, {1, -1}};
    for (const float length : {4.0f, 1.0f, 1.0f / 3.0f, 0.3f, 96.0f}) {
        SCOPED_TRACE(length);
        Note n = plain(length);
        n.set_pitch_curve(rounding);
        ASSERT_TRUE(n.pitch_origin.has_value());
        EXPECT_EQ(*n.pitch_origin, (song::note::PitchOrigin{rounding, length}));
        // The result points at the note's own member, so the addresses are compared, not just the
        // values.
        EXPECT_EQ(n.pitch_origin_of_path(), &*n.pitch_origin);
        Note own = plain(n.duration());
        own.set_pitch_curve(n.pitch_curve());
        EXPECT_NE(own.trajectory(), n.trajectory());

        Note plain_curve = plain(length);
        plain_curve.set_pitch_curve(exact);
        EXPECT_FALSE(plain_curve.pitch_origin.has_value());
        // A new curve replaces the kept one; so does a flat path.
        n.set_pitch_curve(exact);
        EXPECT_FALSE(n.pitch_origin.has_value());
        n.set_pitch_curve(rounding);
        n.set_pitch_curve({});
        EXPECT_FALSE(n.pitch_origin.has_value());
    }

    Note n = plain(4);
    n.set_pitch_curve(rounding);
    // What leaves the path alone keeps the curve; what changes the path drops it.
    NoteOverride pitch_only;
    pitch_only.pitch = 3;
    const Note moved = n.apply_override(pitch_only);
    ASSERT_TRUE(moved.pitch_origin.has_value());
    EXPECT_EQ(moved.pitch_origin_of_path(), &*moved.pitch_origin);
    NoteOverride longer;
    longer.duration = 8;
    EXPECT_FALSE(n.apply_override(longer).pitch_origin.has_value());
    Note set = n;
    // Setting a path drops the kept curve even when the new path equals the old one.
    set.set_trajectory(n.trajectory());
    EXPECT_FALSE(set.pitch_origin.has_value());
    // A path changed behind the note's back no longer matches the curve kept.
    Note edited = n;
    // Writing to a segment directly leaves pitch_origin filled but out of date. Code that needs
    // the curve of the current path has to ask pitch_origin_of_path, which returns null here.
    edited.last_segment.duration += 1;
    EXPECT_TRUE(edited.pitch_origin.has_value());
    EXPECT_EQ(edited.pitch_origin_of_path(), nullptr);
}

TEST(Note, OverrideReplacesOnlyWhatItNames) {
    Note n = plain(2);
    // Fields the override below does not name get values of their own, so losing one of them would
    // break the comparison of whole notes.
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
    // The index has no counterpart in the expected note: setting it changes nothing in the result.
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
    // Starts each table row from an empty override and sets only the fields the row is about.
    const auto with = [](auto set) {
        NoteOverride o;
        set(o);
        return o;
    };
    // A glide is laid as one eased segment from 0 to its value over the whole length. A new
    // duration applies before the glide is laid, so -1 with duration 1 gives a step of -1 over 1.
    // In the last row the curve alone decides: a jump of 1, then a hold over 2, with no trace of
    // the glide of 5.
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
        // Even a glide leaves the note's pitch alone; only the path of offsets from it changes.
        EXPECT_EQ(result.pitch, c.note.pitch) << c.what;
        EXPECT_EQ(result.sound, c.note.sound) << c.what;
    }
}

}  // namespace
