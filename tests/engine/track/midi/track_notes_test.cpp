// A track's events as notes: held keys, the sustain pedal, re-strikes, programs, bends and the
// track's name, as they stand when each note ends.

#include "engine/track/midi/track_notes.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/track/midi/meta_name.hpp"
#include "engine/track/midi/midi_reader.hpp"
#include "tests/engine/track/midi/smf_builder.hpp"

namespace track::midi {
namespace {

using testing::Track;

// A file without tempo events: 120 bpm, beats = ticks / division.
NoteTiming steady(std::uint32_t ticks_per_beat) {
    // The returned timing holds a pointer to its TempoMap, so the maps must outlive the call;
    // static storage does that. A std::map never moves its elements, so adding another division
    // leaves the pointers handed out earlier valid.
    static std::map<std::uint32_t, TempoMap> maps;
    const auto found = maps.try_emplace(ticks_per_beat, MidiFile{}, ticks_per_beat).first;
    // The 120 here must equal the default tempo of the empty file. With 96 ticks per beat, 96
    // ticks last 0.5 s, and 0.5 s at 120 bpm is one beat.
    return {&found->second, 120};
}

TrackNotes notes_of(const Track& track, std::uint32_t ticks_per_beat = 96) {
    const auto file = read_midi(testing::smf(1, static_cast<int>(ticks_per_beat), {track}));
    // Google Test evaluates the streamed message only when the check fails, so error() is not
    // called on a successful read.
    EXPECT_TRUE(file) << file.error().message();
    // The same ticks_per_beat goes into the file and into the timing; if they differed, every
    // expected beat would be scaled.
    return collect_track_notes(file->tracks.at(0), steady(ticks_per_beat));
}

// Start, pitch and length of each note, in the order the notes were built.
struct Shape {
    // Start and length are in beats. Pitch is in semitones from key 69, so key 60 is -9 and key 50
    // is -19.
    float start, pitch, length;
    bool operator==(const Shape&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shape& s) {
    return out << "(" << s.start << ", " << s.pitch << ", " << s.length << ")";
}

// Keeps the order of notes.notes, because the expected lists also check in which order notes are
// finished, not just which notes exist.
std::vector<Shape> shapes(const TrackNotes& notes) {
    std::vector<Shape> out;
    for (const ChannelNote& n : notes.notes)
        out.push_back({n.note.start, n.note.pitch, n.note.duration()});
    return out;
}

TEST(TrackNotes, NotesEndAtTheirReleaseOrAtThePedal) {
    struct Case {
        std::string name;
        Track track;
        std::vector<Shape> built;
    };
    // Each event's first number is a delta in ticks from the event before, and note() adds both a
    // strike and its release. In the second case the key is released at tick 48 and the pedal
    // rises 144 ticks later, at 192, so the note lasts 2 beats. Notes are listed in the order they
    // end: with channels held apart, channel 1 ends at 48 and comes before channel 0, which ends
    // at 96. Where a key is struck twice on one tick, the first strike would have no length and
    // yields no note.
    const std::vector<Case> cases = {
        {"plain notes; velocity 0 releases too",
         Track().note(0, 0, 60, 100, 48).on(48, 0, 62, 90).on(96, 0, 62, 0),
         {{0, -9, 0.5f}, {1, -7, 1}}},
        {"a release under the pedal ends when the pedal rises",
         Track().pedal(0, 0, true).note(0, 0, 60, 100, 48).pedal(144, 0, false),
         {{0, -9, 2}}},
        {"64 holds the pedal down, 63 lifts it",
         Track().controller(0, 0, 64, 64).note(0, 0, 60, 100, 48).controller(48, 0, 64, 63),
         {{0, -9, 1}}},
        {"63 never puts it down",
         Track().controller(0, 0, 64, 63).note(0, 0, 60, 100, 48).controller(48, 0, 64, 0),
         {{0, -9, 0.5f}}},
        {"a pedal rising on another channel leaves the notes held",
         Track()
             .pedal(0, 0, true)
             .note(0, 0, 60, 100, 48)
             .pedal(0, 1, true)
             .pedal(48, 1, false)
             .end(96),
         {{0, -9, 2}}},
        {"the same key struck again ends the sustained note",
         Track()
             .pedal(0, 0, true)
             .note(0, 0, 60, 100, 48)
             .on(48, 0, 60, 100)
             .off(96, 0, 60)
             .pedal(96, 0, false),
         {{0, -9, 1}, {1, -9, 2}}},
        {"another key leaves it sustained",
         Track()
             .pedal(0, 0, true)
             .note(0, 0, 60, 100, 48)
             .note(48, 0, 62, 100, 48)
             .pedal(0, 0, false),
         {{0, -9, 1.5f}, {1, -7, 0.5f}}},
        {"sustained notes end in the order they were released",
         Track()
             .pedal(0, 0, true)
             .on(0, 0, 67, 100)
             .on(0, 0, 64, 100)
             .on(0, 0, 60, 100)
             .off(10, 0, 60)
             .off(10, 0, 67)
             .off(10, 0, 64)
             .pedal(66, 0, false),
         {{0, -9, 1}, {0, -2, 1}, {0, -5, 1}}},
        {"sustained notes still down end with the track, at its last event",
         Track().pedal(0, 0, true).note(0, 0, 60, 100, 48).end(240),
         {{0, -9, 3}}},
        {"a held key struck again ends the earlier note at the new strike",
         Track().on(0, 0, 60, 100).on(48, 0, 60, 80).off(48, 0, 60).off(48, 0, 60),
         {{0, -9, 0.5f}, {0.5f, -9, 0.5f}}},
        {"a strike on the same tick replaces the earlier one",
         Track().on(0, 0, 60, 100).on(0, 0, 60, 80).off(96, 0, 60),
         {{0, -9, 1}}},
        {"keys never released end with the track, after the sustained ones, in strike order",
         Track()
             .pedal(0, 0, true)
             .on(0, 0, 64, 100)
             .on(0, 0, 60, 100)
             .note(0, 0, 67, 100, 24)
             .on(24, 1, 50, 100)
             .end(144),
         {{0, -2, 2}, {0, -5, 2}, {0, -9, 2}, {0.5f, -19, 1.5f}}},
        {"channels hold their keys apart",
         Track().on(0, 0, 60, 100).on(0, 1, 60, 100).off(48, 1, 60).off(48, 0, 60),
         {{0, -9, 0.5f}, {0, -9, 1}}},
        {"a release of a key not held does nothing", Track().off(0, 0, 60).end(96), {}},
    };
    // EXPECT_EQ compares the whole list, so a missing, extra or misplaced note fails as well as a
    // wrong length. The lengths are binary fractions of a beat, which lets exact float comparison
    // work.
    for (const Case& c : cases) EXPECT_EQ(shapes(notes_of(c.track)), c.built) << c.name;
}

TEST(TrackNotes, ProgramNameAndBendsAreTakenWhenTheNoteEnds) {
    // The program changes while the note sounds: the note takes the one at its end.
    TrackNotes changed = notes_of(Track().on(0, 0, 60, 100).program(48, 0, 40).off(48, 0, 60));
    ASSERT_EQ(changed.notes.size(), 1u);
    // The note starts on program 0 and is released at tick 96, 48 ticks after the change to
    // program 40, so it takes the later sound.
    EXPECT_EQ(changed.notes[0].note.sound, "strings");

    // Programs belong to their channel.
    TrackNotes apart =
        notes_of(Track().program(0, 1, 73).note(0, 0, 60, 100, 10).note(0, 1, 60, 100, 10));
    // ASSERT stops the test here, because the lines below index into the notes and would read past
    // the end of a shorter list.
    ASSERT_EQ(apart.notes.size(), 2u);
    EXPECT_EQ(apart.notes[0].note.sound, "piano");
    EXPECT_EQ(apart.notes[1].note.sound, "flute");

    // A name that arrives while a note sounds names the notes that end after it.
    TrackNotes named =
        notes_of(Track().note(0, 0, 60, 100, 10).on(0, 0, 62, 100).name(5, " Koto ").off(5, 0, 62));
    ASSERT_EQ(named.notes.size(), 2u);
    EXPECT_EQ(named.notes[0].note.sound, "piano");
    // The track name takes the place of the program's sound for notes ending after it, trimmed and
    // in lower case; the name itself keeps its capitals. The first note ended at tick 10, before
    // the name at tick 15, and stays "piano".
    EXPECT_EQ(named.notes[1].note.sound, "koto");
    EXPECT_EQ(named.name, "Koto");

    // A bend on another channel does not bend the note; one before it holds from its start.
    TrackNotes bent = notes_of(Track()
                                   .bend(0, 0, 4096)
                                   .on(10, 0, 60, 100)
                                   .bend(0, 1, 0)
                                   .bend(48, 0, 12288)
                                   .off(48, 0, 60));
    ASSERT_EQ(bent.notes.size(), 1u);
    // Bends are centred on 8192 with a range of 2 semitones: 4096 is -1 and 12288 is +1. Each
    // segment moves relative to the one before, so the pitch drops by 1 at once, stays for half a
    // beat (48 ticks), then jumps up by 2 to reach +1. The last segment holds that for the
    // remaining 48 ticks.
    EXPECT_EQ(bent.notes[0].note.segments,
              (std::vector<song::note::NoteSegment>{
                  {-1, 0, false, false}, {0, 0.5f, false, false}, {2, 0, false, false}}));
    EXPECT_EQ(bent.notes[0].note.last_segment, song::note::NoteSegment::hold(0.5f));
}

TEST(TrackNotes, EachNoteCarriesItsChannelsMixWhenStruck) {
    struct Played {
        std::uint8_t channel;
        float level, pan;
        bool operator==(const Played&) const = default;
    };
    struct Case {
        std::string name;
        Track track;
        std::vector<Played> played;
    };
    // Volume and expression each enter as the square of value / 127. At the default expression of
    // 127 that factor is 1, so volume 100 alone gives v100. The floats are compared exactly.
    const float v100 = (100.0f / 127) * (100.0f / 127);
    const float v64 = (64.0f / 127) * (64.0f / 127);
    // Pan divides by 64 below the centre and by 63 above it, so that both ends reach full scale:
    // 32 gives (32 - 64) / 64 = -0.5, 96 gives 32 / 63 and 127 gives 1. Velocity is no part of the
    // level: a strike at velocity 100 with volume 127 gives exactly 1. In the reset case volume is
    // still 64 and expression is back at 127, which leaves v64.
    const std::vector<Case> cases = {
        {"until set: volume 100, expression 127, centre",
         Track().note(0, 3, 60, 100, 10),
         {{3, v100, 0}}},
        {"pan 0, 32, 127, 96; per channel",
         Track()
             .controller(0, 0, 10, 0)
             .controller(0, 1, 10, 127)
             .note(0, 0, 60, 100, 10)
             .note(0, 1, 60, 100, 10)
             .controller(0, 0, 10, 32)
             .note(0, 0, 60, 100, 10)
             .controller(0, 0, 10, 96)
             .note(0, 0, 60, 100, 10),
         {{0, v100, -1}, {1, v100, 1}, {0, v100, -0.5f}, {0, v100, 32.0f / 63}}},
        {"volume and expression multiply",
         Track()
             .controller(0, 0, 7, 127)
             .note(0, 0, 60, 100, 10)
             .controller(0, 0, 11, 64)
             .note(0, 0, 60, 100, 10)
             .controller(0, 0, 7, 64)
             .note(0, 0, 60, 100, 10)
             .controller(0, 0, 121, 0)  // resets expression, not volume
             .note(0, 0, 60, 100, 10),
         {{0, 1, 0}, {0, v64, 0}, {0, v64 * v64, 0}, {0, v64, 0}}},
        {"the level at the strike, not at the release",
         Track().on(0, 0, 60, 100).controller(5, 0, 7, 0).off(5, 0, 60),
         {{0, v100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Played> played;
        for (const ChannelNote& n : notes_of(c.track).notes)
            played.push_back({n.channel, n.level, n.pan});
        EXPECT_EQ(played, c.played);
    }
}

TEST(TrackNotes, RegisteredParameterZeroSetsTheBendRange) {
    // Takes the track by value, because it appends the probing note to the case's own controllers.
    const auto range_of = [](Track track) {
        // A full bend up inside the note: the curve's last value is the range.
        track.on(0, 0, 69, 100).bend(10, 0, 16383).off(10, 0, 69);
        const TrackNotes read = notes_of(track);
        EXPECT_EQ(read.notes.size(), 1u);
        // Key 69 has pitch 0, so the last point of the curve is the bend itself in semitones.
        // EXPECT_EQ above does not stop the test, so an empty list gives 0 instead of an access
        // past the end.
        return read.notes.empty() ? 0.0f : read.notes[0].note.pitch_curve().back().y;
    };
    // Controllers 101 and 100 select a registered parameter by its high and low part; 0, 0 is the
    // bend range. Data entry then goes to whatever is selected: controller 6 sets semitones and 38
    // sets cents.
    const auto rpn = [](int coarse, int fine) {
        return Track().controller(0, 0, 101, coarse).controller(0, 0, 100, fine);
    };
    // A full upward bend is 16383 - 8192 = 8191 steps out of 8192, so it falls just short of the
    // range.
    const float top = 8191.0f / 8192.0f;
    struct Case {
        std::string name;
        Track track;
        float range;
    };
    // Data entry counts only while parameter 0, 0 is selected on the same channel. In the null
    // case 7 arrives under the selection and holds, while 24 arrives after 127, 127 has ended it
    // and is ignored. One semitone and 50 cents make 1.5.
    const std::vector<Case> cases = {
        {"±2 until set", Track(), 2 * top},
        {"12 semitones", rpn(0, 0).controller(0, 0, 6, 12), 12 * top},
        {"semitones and cents", rpn(0, 0).controller(0, 0, 6, 1).controller(0, 0, 38, 50),
         1.5f * top},
        {"another parameter selected", rpn(0, 1).controller(0, 0, 6, 12), 2 * top},
        {"a non-registered one ends the selection",
         rpn(0, 0).controller(0, 0, 99, 1).controller(0, 0, 6, 12), 2 * top},
        {"the null parameter",
         rpn(0, 0)
             .controller(0, 0, 6, 7)
             .controller(0, 0, 101, 127)
             .controller(0, 0, 100, 127)
             .controller(0, 0, 6, 24),
         7 * top},
        {"another channel's range",
         Track().controller(0, 1, 101, 0).controller(0, 1, 100, 0).controller(0, 1, 6, 12),
         2 * top},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(range_of(c.track), c.range) << c.name;

    // A bend keeps the range it was sent under.
    const TrackNotes read = notes_of(rpn(0, 0)
                                         .controller(0, 0, 6, 12)
                                         .on(0, 0, 69, 100)
                                         .bend(10, 0, 12288)
                                         .controller(0, 0, 6, 2)
                                         .off(10, 0, 69));
    ASSERT_EQ(read.notes.size(), 1u);
    // 12288 is half of the upward bend, so under a range of 12 it is 6 semitones. Applying the
    // later range of 2 to it would give 1.
    EXPECT_EQ(read.notes[0].note.pitch_curve().back().y, 6.0f);
}

TEST(TrackNotes, TheFirstNameThatIsNotBlankNamesTheTrack) {
    struct Case {
        Track track;
        std::optional<std::string> name;
    };
    // Meta type 0x04 is the instrument name and competes with the track name on equal terms, by
    // order of arrival. The blank case ends in U+3000, the ideographic space, so trimming only
    // ASCII white space would keep it as a name.
    const Case cases[] = {
        {Track().name(0, "Lead").name(0, "Other"), "Lead"},
        {Track().meta(0, 0x04, "Organ").name(0, "Lead"), "Organ"},  // instrument names count
        {Track().name(0, " \t\u3000").name(0, "Piano"), "Piano"},   // a blank name leaves none
        {Track().name(0, ""), std::nullopt},
        {Track().meta(0, 0x01, "text events name nothing"), std::nullopt},
        {Track(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(notes_of(c.track).name, c.name);

    // The state starts afresh with each track: program, pedal, name.
    const auto file =
        read_midi(testing::smf(1, 96,
                               {Track().name(0, "Strings").program(0, 0, 73).pedal(0, 0, true),
                                Track().note(0, 0, 60, 100, 96)}));
    ASSERT_TRUE(file);
    // The second track sets no program or name of its own. A program left over from the first
    // would sound as a flute, and a left-over name would turn the sound into "strings".
    const TrackNotes second = collect_track_notes(file->tracks[1], steady(96));
    ASSERT_EQ(second.notes.size(), 1u);
    EXPECT_EQ(second.notes[0].note.sound, "piano");
    EXPECT_EQ(second.notes[0].note.duration(), 1.0f);
    EXPECT_FALSE(second.name);
}

TEST(MetaName, DecodesCutsAndTrims) {
    struct Case {
        std::string bytes;
        std::optional<std::string> name;
    };
    // Byte strings with a NUL inside need an explicit length, since building a std::string from a
    // plain literal stops at the first NUL. Each control character becomes one space, so "\r\n"
    // leaves two. In the invalid cases, 0x80 cannot follow 0xF0 and 0xA0 cannot follow 0xED, so no
    // valid sequence has begun and each byte is replaced on its own; 0xE2 0x82 is a valid
    // beginning cut short and gives a single U+FFFD.
    const Case cases[] = {
        {"  Bass  ", "Bass"},
        {std::string("Bass    (BB)\0", 13),
         "Bass    (BB)"},  // a C string's terminator ends the text
        {std::string("Lead\0junk", 9), "Lead"},
        {std::string("\0Lead", 5), std::nullopt},
        {"Two\nlines\r\nhere", "Two lines  here"},  // a name stays on its heading line
        {"\n\r ", std::nullopt},
        {"caf\xC3\xA9", "caf\u00E9"},
        {"\x81y\x83T", "\uFFFDy\uFFFDT"},          // Shift-JIS: one U+FFFD per bad byte
        {"a\xE2\x82", "a\uFFFD"},                  // a cut sequence: one U+FFFD
        {"\xF0\x80\x80z", "\uFFFD\uFFFD\uFFFDz"},  // no valid prefix: one per byte
        {"\xE2\x82\xAC\xED\xA0\x80", "\u20AC\uFFFD\uFFFD\uFFFD"},  // a surrogate is invalid
        {"\u00A0Name\u2003", "Name"},                              // Unicode white space
    };
    for (const Case& c : cases) EXPECT_EQ(meta_name(c.bytes), c.name) << c.bytes;
}

}  // namespace
}  // namespace track::midi
