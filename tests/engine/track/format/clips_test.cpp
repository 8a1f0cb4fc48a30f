/*
 * Tests the grammar of single track lines: notes with options, motif and subtrack placements, and
 * the curve and override lines that amend them, plus the readers below for quoted text, wave
 * points and indices. Most tests walk a table. Accepted text is compared as a whole value with one
 * built by hand, and rejected text by its exact message, including the "line N: " prefix made from
 * the number passed in. Curve tests first parse a note and then amend it, because the result
 * depends on that note's duration and repeat count.
 */
#include "engine/track/format/clips.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/track/format/note_curves.hpp"
#include "engine/track/format/note_options.hpp"
#include "engine/track/format/placement_overrides.hpp"
#include "engine/track/format/tokens.hpp"

namespace {

using namespace track::format::clips;
using song::WavePoint;
using song::note::MotifInstance;
using song::note::Note;
using song::note::NoteOverride;
using song::note::NoteSegment;
using song::note::SubtrackInstance;

// Parses a line that has to be a note. EXPECT records a parse failure without ending the test, so
// a default Note is returned and the caller goes on. A line that parses as a motif or subtrack
// gives a default Note too, since std::get would throw, and only the caller's own comparison
// reveals it.
Note note_of(const char* line) {
    const auto parsed = parse_track_line(line, 1);
    EXPECT_TRUE(parsed.has_value()) << line << ": " << parsed.error().message();
    if (!parsed || !std::holds_alternative<Note>(*parsed)) return {};
    return std::get<Note>(*parsed);
}

// Each case states just the fields its option changes on one shared base note, and the whole note
// is compared, so a side effect on another field fails as well. A glide of 0 or -0 has to give the
// plain held note, even with a curve word after it.
TEST(NoteLine, PositionsAndOptions) {
    struct Case {
        const char* line;
        std::function<void(Note&)> expect;  // applied to the note "lead 0 0 4" without options
    };
    // Where an option is given twice, the last one counts, as the volume and text cases show.
    const Case cases[] = {
        {"lead 0 0 4", [](Note&) {}},
        {"lead 1.5 -3 0.25",
         [](Note& n) {
             n.start = 1.5f;
             n.pitch = -3;
             n.last_segment = NoteSegment::hold(0.25f);
         }},
        {"lead 0 0 4 glide 2",
         [](Note& n) {
             // The values are the offset, the length, the ease-in flag and the ease-out flag.
             // Without a curve word both flags are set, "ease-out" leaves the second one, and
             // "linear" clears both.
             n.last_segment = {2, 4, true, true};
         }},
        {"lead 0 0 4 glide 2 ease-out",
         [](Note& n) {
             n.last_segment = {2, 4, false, true};
         }},
        {"lead 0 0 4 glide 2 linear",
         [](Note& n) {
             n.last_segment = {2, 4, false, false};
         }},
        {"lead 0 0 4 glide 0", [](Note&) {}},
        {"lead 0 0 4 glide -0 ease-in", [](Note&) {}},
        // "volume" after a glide offset is the next option, not a curve word.
        {"lead 0 0 4 glide 2 volume 0.5",
         [](Note& n) {
             n.last_segment = {2, 4, true, true};
             n.volume = 0.5f;
         }},
        {"lead 0 0 4 vol-ramp 0.5 ease-in",
         [](Note& n) {
             // A ramp becomes two points, factor 1 at position 0 and the target at position 1. The
             // curve word goes on the first point, because a point's flags shape the stretch that
             // leaves it. A target of 1 changes nothing and leaves the curve at its default.
             n.volume_curve = {{0, 1, true, false}, {1, 0.5f, false, false}};
         }},
        {"lead 0 0 4 vol-ramp 1", [](Note&) {}},
        {"lead 0 0 4 \"la   la  la\"", [](Note& n) { n.text = "la la la"; }},
        {"lead 0 0 4 \"'lo\"",
         [](Note& n) {
             // One leading apostrophe is cut from the text and kept as a flag. The flag goes with
             // its text: in "'first" "second" the later text replaces the earlier one and the flag
             // is off again.
             n.text = "lo";
             n.text_apostrophe = true;
         }},
        {"lead 0 0 4 \"''x y\"",
         [](Note& n) {
             // Only the first apostrophe is cut, so a second one stays part of the text.
             n.text = "'x y";
             n.text_apostrophe = true;
         }},
        {"lead 0 0 4 \"'\"", [](Note& n) { n.text_apostrophe = true; }},
        {"lead 0 0 4 \"\"", [](Note&) {}},
        // A lone quote opens the text; the space after it stays.
        {"lead 0 0 4 \" hi\"", [](Note& n) { n.text = " hi"; }},
        {"lead 0 0 4 \"a\"b\"", [](Note& n) { n.text = "a\"b"; }},
        {"lead 0 0 4 \"'first\" \"second\"", [](Note& n) { n.text = "second"; }},
        {"lead 0 0 4 arpeggio 0 4 7 rate 8",
         [](Note& n) {
             // Offsets are read up to the word "rate", which is required. The list can't be empty,
             // so "arpeggio rate 8" fails with "rate" taken as an offset.
             n.arpeggio = {0, 4, 7};
             n.arpeggio_rate = 8;
         }},
        {"lead 0 0 4 repeat 3",
         [](Note& n) {
             // One count sets both repeats, pitch and volume.
             n.pitch_repeat = 3;
             n.volume_repeat = 3;
         }},
        {"lead 0 0 4 repeat 10000",
         [](Note& n) {
             // 10000 is the largest count accepted; the Messages table has 10001 rejected.
             n.pitch_repeat = 10000;
             n.volume_repeat = 10000;
         }},
        {"lead 0 0 4 repeat +2 volume 0.5 volume 0.7",
         [](Note& n) {
             // A leading plus sign is allowed in a count.
             n.pitch_repeat = 2;
             n.volume_repeat = 2;
             n.volume = 0.7f;
         }},
    };
    for (const Case& c : cases) {
        // Start and pitch stay at their defaults here, which therefore have to equal what "0 0"
        // parses to.
        Note expected;
        expected.sound = "lead";
        expected.last_segment = NoteSegment::hold(4);
        c.expect(expected);
        EXPECT_EQ(note_of(c.line), expected) << c.line;
    }
}

TEST(PlacementLine, MotifsAndSubtracks) {
    // The second transpose replaces the first instead of adding to it: 2 and then -5 gives -5, not
    // -3.
    const auto motif =
        parse_track_line("motif riff 4 bass transpose 2 transpose -5 tuning just", 1);
    ASSERT_TRUE(motif.has_value());
    MotifInstance m;
    m.name = "riff";
    m.start = 4;
    m.sound = "bass";
    m.transpose = -5;
    m.tuning = "just";
    EXPECT_EQ(std::get<MotifInstance>(*motif), m);

    // A subtrack's sound is optional. The word after the start is "tuning", an option, so the
    // sound stays unset. A motif differs: its fourth token is taken as the sound even if it reads
    // as an option.
    SubtrackInstance plain;
    plain.name = "drums";
    plain.start = 8;
    plain.tuning = "just";
    EXPECT_EQ(std::get<SubtrackInstance>(*parse_track_line("subtrack drums 8 tuning just", 1)),
              plain);

    // "kit" is no option word and so becomes the sound. The copy still has the tuning of the first
    // line, which this line doesn't give, so it is reset.
    SubtrackInstance sounded = plain;
    sounded.tuning.reset();
    sounded.sound = "kit";
    sounded.transpose = -12;
    EXPECT_EQ(
        std::get<SubtrackInstance>(*parse_track_line("subtrack drums 8 kit transpose -12", 1)),
        sounded);
}

// The returned kind says which of the layer's three lists has grown.
TEST(ClipLine, AddsToTheMatchingList) {
    song::note::Layer layer;
    EXPECT_EQ(*add_clip_line(layer, "motif riff 0 bass", 1), ClipKind::Motif);
    EXPECT_EQ(*add_clip_line(layer, "lead 0 0 1", 2), ClipKind::Note);
    EXPECT_EQ(*add_clip_line(layer, "subtrack d 0", 3), ClipKind::Subtrack);
    EXPECT_EQ(layer.motifs.size(), 1u);
    EXPECT_EQ(layer.notes.size(), 1u);
    EXPECT_EQ(layer.subtracks.size(), 1u);
    // This line lacks pitch and duration. A line that fails must leave the layer as it was, which
    // the count below confirms.
    EXPECT_FALSE(add_clip_line(layer, "lead 0", 4).has_value());
    EXPECT_EQ(layer.notes.size(), 1u);
}

// Required fields are checked from left to right, so the first one absent or unreadable gives the
// message. Names of audio files are caught before that, in either case of the extension:
// "loop.wav" has no start, yet gets the advice about sampler sounds.
TEST(TrackLine, Messages) {
    struct Case {
        const char* line;
        const char* message;
    };
    // An arpeggio rate has to be above zero. 0, -1 and nan are numbers, so they get the message
    // about the missing rate, while "fast" fails as a number. Likewise 4294967296 doesn't fit in
    // 32 bits and is no valid count, whereas 4294967295 fits and then meets the limit of 10000.
    // Curve words are matched exactly, so "Linear" falls through as an unexpected token.
    const Case cases[] = {
        {"", "empty track line"},
        {"lead", "note needs start"},
        {"lead 0", "note needs pitch"},
        {"lead 0 0", "note needs duration"},
        {"lead x 0 1", "invalid number for start: 'x'"},
        {"lead 0 C4 1", "invalid number for pitch: 'C4'"},
        {"lead 0 0 1/2", "invalid number for duration: '1/2'"},
        {"take.OGG 0 0 1",
         "audio clips were replaced by sampler sounds: define '<name>: sample \"take.OGG\"' "
         "under '# Sounds' and place it as a note"},
        {"loop.wav",
         "audio clips were replaced by sampler sounds: define '<name>: sample "
         "\"loop.wav\"' under '# Sounds' and place it as a note"},
        {"lead 0 0 1 \"open", "unterminated note text (missing '\"')"},
        {"lead 0 0 1 \"", "unterminated note text (missing '\"')"},
        {"lead 0 0 1 glide", "glide needs an offset"},
        {"lead 0 0 1 glide up", "invalid number for glide: 'up'"},
        {"lead 0 0 1 volume", "volume needs a value"},
        {"lead 0 0 1 volume x", "invalid number for volume: 'x'"},
        {"lead 0 0 1 vol-ramp", "vol-ramp needs a target factor"},
        {"lead 0 0 1 vol-ramp x", "invalid number for vol-ramp: 'x'"},
        {"lead 0 0 1 arpeggio", "arpeggio needs an offset"},
        {"lead 0 0 1 arpeggio rate 8", "invalid number for arpeggio offset: 'rate'"},
        {"lead 0 0 1 arpeggio 0 4", "arpeggio needs 'rate <steps per second>'"},
        {"lead 0 0 1 arpeggio 0 4 rate", "arpeggio rate needs a value"},
        {"lead 0 0 1 arpeggio 0 rate 0", "arpeggio needs 'rate <steps per second>'"},
        {"lead 0 0 1 arpeggio 0 rate -1", "arpeggio needs 'rate <steps per second>'"},
        {"lead 0 0 1 arpeggio 0 rate nan", "arpeggio needs 'rate <steps per second>'"},
        {"lead 0 0 1 arpeggio 0 rate fast", "invalid number for arpeggio rate: 'fast'"},
        {"lead 0 0 1 arpeggio 0 x rate 1", "invalid number for arpeggio offset: 'x'"},
        {"lead 0 0 1 repeat", "repeat needs a count"},
        {"lead 0 0 1 repeat 2.5", "invalid repeat count '2.5'"},
        {"lead 0 0 1 repeat -1", "invalid repeat count '-1'"},
        {"lead 0 0 1 repeat 4294967296", "invalid repeat count '4294967296'"},
        {"lead 0 0 1 repeat 10001", "repeat count 10001: at most 10000"},
        {"lead 0 0 1 repeat 4294967295", "repeat count 4294967295: at most 10000"},
        {"lead 0 0 1 loud", "unexpected note token 'loud'"},
        {"lead 0 0 1 glide 2 Linear", "unexpected note token 'Linear'"},
        {"motif", "motif needs a name"},
        {"motif riff", "motif needs start"},
        {"motif riff x", "invalid number for start: 'x'"},
        {"motif riff 0", "motif needs a sound"},
        {"motif riff 0 bass transpose", "transpose needs a value"},
        {"motif riff 0 bass transpose up", "invalid number for transpose: 'up'"},
        {"motif riff 0 bass tuning", "tuning needs a name"},
        {"motif riff 0 bass loud", "unexpected motif token 'loud'"},
        // The sound is always the fourth token, even when it reads as an option.
        {"motif riff 0 transpose 5", "unexpected motif token '5'"},
        {"subtrack", "subtrack needs a name"},
        {"subtrack d", "subtrack needs start"},
        {"subtrack d x", "invalid number for start: 'x'"},
        {"subtrack d 0 transpose", "transpose needs a value"},
        {"subtrack d 0 kit loud", "unexpected subtrack token 'loud'"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_track_line(c.line, 7);
        // ASSERT is needed, as the next line reads error(), which must not be called on a result
        // that holds a value.
        ASSERT_FALSE(parsed.has_value()) << c.line;
        EXPECT_EQ(parsed.error().message(), std::string("line 7: ") + c.message) << c.line;
    }
}

// The options are read from the caller's token reader, which moves along with them; after a
// success nothing is left in it.
TEST(NoteOptions, ConsumeEveryToken) {
    track::format::Tokens tokens("volume 0.5 repeat 2");
    const auto options = parse_note_options(tokens, 1);
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->volume, 0.5f);
    EXPECT_EQ(options->pitch_repeat, 2u);
    EXPECT_TRUE(tokens.empty());
}

// The first argument is the token's text after its opening quote, and further tokens are taken
// from the reader until one ends in a quote. Tokens are joined by one space, so runs of spaces
// shrink. A quote inside a token doesn't close the text, which is why "a"b" gives a"b in the note
// table.
TEST(ReadQuoted, JoinsTokensUpToTheClosingQuote) {
    track::format::Tokens rest("b   c\" d");
    EXPECT_EQ(*read_quoted("a", rest, 1), "a b c");
    // The reader stops just behind the closing token, so options after the text can still be read.
    EXPECT_EQ(rest.next(), "d");
    track::format::Tokens none("");
    EXPECT_EQ(read_quoted("a", none, 3).error().message(),
              "line 3: unterminated note text (missing '\"')");
    // The closing quote alone gives an empty text, and the empty reader isn't needed.
    EXPECT_EQ(*read_quoted("\"", none, 1), "");
}

// Commas separate the points and spaces around them don't matter. A point without a curve word
// gets both ease flags.
TEST(WavePoints, ReadAsWritten) {
    const auto points = parse_wave_points("0 0, 0.5 3 ease-in,1 -2 linear,  2 7 ease-out", 1);
    ASSERT_TRUE(points.has_value());
    EXPECT_EQ(*points, (std::vector<WavePoint>{{0, 0, true, true},
                                               {0.5f, 3, true, false},
                                               {1, -2, false, false},
                                               {2, 7, false, true}}));
    // No range or order test.
    EXPECT_EQ(parse_wave_points("0.9 1, 0.1 2", 1)->size(), 2u);

    struct Case {
        const char* text;
        const char* message;
    };
    // Every piece between commas has to be a full point, so a trailing comma or a doubled one is
    // an error and isn't skipped.
    const Case cases[] = {
        {"", "envelope point needs '<x> <y> [curve]'"},
        {"0 0,", "envelope point needs '<x> <y> [curve]'"},
        {"0 0,, 1 1", "envelope point needs '<x> <y> [curve]'"},
        {"0", "envelope point needs '<x> <y> [curve]'"},
        {"0 0 linear x", "envelope point needs '<x> <y> [curve]'"},
        {"x 0", "invalid number for envelope x: 'x'"},
        {"0 y", "invalid number for envelope y: 'y'"},
        {"0 0 wobbly", "unknown curve 'wobbly' (expected linear, ease-in, ease-out or ease)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_wave_points(c.text, 2).error().message(),
                  std::string("line 2: ") + c.message)
            << c.text;
}

// The first word alone decides whether a line is a curve line. Indentation is ignored and the word
// has to match in full. A bare "volume" counts too, so that the absent points are reported when
// the curve is applied.
TEST(NoteCurve, PitchAndVolumeLines) {
    EXPECT_TRUE(is_note_curve_line("pitch 0 0"));
    EXPECT_TRUE(is_note_curve_line("  volume"));
    EXPECT_FALSE(is_note_curve_line("pitches 0 0"));
    // This is an override line, where "pitch" is only a field further on.
    EXPECT_FALSE(is_note_curve_line("note 1 pitch 2"));

    Note note = note_of("lead 0 0 2 glide 5");
    // Positions are fractions of the note's length, 2 here, so 0, 0.5 and 1 make two stretches of
    // length 1. Each stretch stores its change from the point before: 0 to 3 is +3, and 3 to 0 is
    // -3. The final stretch goes into last_segment, replacing the glide of 5, and the total length
    // stays 2.
    ASSERT_TRUE(apply_note_curve(note, "pitch 0 0, 0.5 3 ease-in, 1 0", 1).has_value());
    EXPECT_EQ(note.segments, (std::vector<NoteSegment>{{3, 1, true, true}}));
    EXPECT_EQ(note.last_segment, (NoteSegment{-3, 1, true, false}));
    EXPECT_EQ(note.duration(), 2.0f);

    Note ramped = note_of("lead 0 0 2 vol-ramp 0.5");
    // The points replace those of the ramp. Unlike pitch points they are stored as written,
    // without scaling by the note's length.
    ASSERT_TRUE(apply_note_curve(ramped, "volume 0 0, 1 1 linear", 1).has_value());
    EXPECT_EQ(ramped.volume_curve,
              (std::vector<WavePoint>{{0, 0, true, true}, {1, 1, false, false}}));

    EXPECT_EQ(apply_note_curve(note, "pitch", 4).error().message(),
              "line 4: note curve needs points");
    EXPECT_EQ(apply_note_curve(note, "wobble 0 0", 4).error().message(),
              "line 4: unknown note curve 'wobble'");
    // Without a comma the third word is read as a curve name, hence this message for what looks
    // like a number.
    EXPECT_EQ(apply_note_curve(note, "volume 0 0 1", 4).error().message(),
              "line 4: unknown curve '1' (expected linear, ease-in, ease-out or ease)");
}

// Points times repeats may reach 1000000 but not exceed it. 100 points at 10000 repeats make
// exactly that and fit; 101 make 1010000 and fail. With 2 repeats the edge lies between 500000 and
// 500001 points. A count of 1 is exempt, so 1000001 points pass.
TEST(NoteCurve, RepeatedPointsStopAtTheBound) {
    // Builds a line such as "volume 0 1, 1 1, 1 1". Points may share a position, since their order
    // isn't tested, so only their number matters.
    const auto curve = [](const char* keyword, std::size_t points) {
        std::string line = keyword;
        for (std::size_t i = 0; i < points; ++i) line += i == 0 ? " 0 1" : ", 1 1";
        return line;
    };
    struct Case {
        const char* note;
        const char* keyword;
        std::size_t points;
        bool fits;
    };
    const Case cases[] = {
        {"lead 0 0 1 repeat 10000", "volume", 100, true},
        {"lead 0 0 1 repeat 10000", "volume", 101, false},
        {"lead 0 0 1 repeat 10000", "pitch", 101, false},
        {"lead 0 0 1 repeat 2", "pitch", 500'000, true},
        {"lead 0 0 1 repeat 2", "volume", 500'001, false},
        {"lead 0 0 1 repeat 1", "volume", 1'000'001, true},  // once is no repeat
    };
    for (const Case& c : cases) {
        Note note = note_of(c.note);
        const auto applied = apply_note_curve(note, curve(c.keyword, c.points), 3);
        EXPECT_EQ(applied.has_value(), c.fits) << c.note << " " << c.points;
        // The note's repeat has to be parsed before the curve is applied, because the bound is
        // checked against the count already stored.
        if (!applied) {
            // The volume count serves for the pitch case as well, since "repeat" sets both counts
            // alike.
            EXPECT_EQ(applied.error().message(),
                      fmt::format("line 3: curve of {} points repeated {} times: more than "
                                  "1000000 points",
                                  c.points, note.volume_repeat))
                << c.note;
        }
    }
}

// Note lines add up, one override each in the order written, while a later trim replaces the
// earlier one.
TEST(PlacementOverride, NoteAndTrimLines) {
    std::vector<NoteOverride> overrides;
    std::optional<song::note::Trim> trim;
    const auto apply = [&](const char* line) {
        const auto applied = apply_placement_override(overrides, trim, line, 1);
        EXPECT_TRUE(applied.has_value()) << line << ": " << applied.error().message();
    };
    // "skip" takes no value, so another field may follow it directly.
    apply("note 2 pitch 5 skip");
    apply("note +3 start 1 duration 2 glide -1 volume 0.5");
    // All leading apostrophes are dropped here, both of them in this text, where a note line cuts
    // one and keeps a flag. Fields may follow the closing quote.
    apply("note 0 text \"''hello   world\" pitch 1");
    apply("note 1 pitch-curve 0 0,   1 2 linear");
    // A second line for note 2 makes its own entry and isn't merged with the first.
    apply("note 2 volume 0");
    apply("trim 1 3");
    apply("trim 0 +2");

    // Five note lines give five entries; the trims add none.
    std::vector<NoteOverride> expected(5);
    expected[0].index = 2;
    expected[0].skip = true;
    expected[0].pitch = 5;
    expected[1].index = 3;
    expected[1].start = 1;
    expected[1].duration = 2;
    expected[1].glide = -1;
    expected[1].volume = 0.5f;
    expected[2].index = 0;
    expected[2].text = "hello world";
    expected[2].pitch = 1;
    expected[3].index = 1;
    expected[3].pitch_curve = std::vector<WavePoint>{{0, 0, true, true}, {1, 2, false, false}};
    expected[4].index = 2;
    expected[4].volume = 0;
    EXPECT_EQ(overrides, expected);
    EXPECT_EQ(trim, (song::note::Trim{0, 2}));

    // The two wrappers pass the instance's own override list and trim to the same grammar.
    song::note::MotifInstance motif;
    ASSERT_TRUE(apply_motif_override(motif, "note 1 skip", 1).has_value());
    EXPECT_EQ(motif.overrides.size(), 1u);
    song::note::SubtrackInstance sub;
    ASSERT_TRUE(apply_subtrack_override(sub, "trim 2 2", 1).has_value());
    EXPECT_EQ(sub.trim, (song::note::Trim{2, 2}));
}

// A field's value is read before its name is checked: "bend 2" fails as an unknown field, but
// "bend x" fails as a number. Indices are whole and unsigned, so -1, 2.0 and a value too large for
// the type are all rejected.
TEST(PlacementOverride, Messages) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"", "empty placement override"},
        {"note", "note override needs an index"},
        {"note x", "invalid index for note index: 'x'"},
        {"note -1", "invalid index for note index: '-1'"},
        {"note 99999999999999999999999", "invalid index for note index: '99999999999999999999999'"},
        {"note 1 bend 2", "unknown override field 'bend'"},
        {"note 1 bend x", "invalid number for bend: 'x'"},
        {"note 1 pitch", "override 'pitch' needs a value"},
        {"note 1 skip pitch x", "invalid number for pitch: 'x'"},
        {"note 1 text hi", "override text must be quoted"},
        {"note 1 text", "override text must be quoted"},
        {"note 1 text \"open ended", "unterminated note text (missing '\"')"},
        // Everything after pitch-curve is the point list.
        {"note 1 pitch-curve 0 0, 1 2 linear skip", "envelope point needs '<x> <y> [curve]'"},
        {"note 1 pitch-curve", "envelope point needs '<x> <y> [curve]'"},
        {"trim", "trim needs <from> <count>"},
        {"trim 1", "trim needs <from> <count>"},
        {"trim 1 2 3", "trim takes only <from> <count>"},
        {"trim x 2", "invalid index for trim from: 'x'"},
        {"trim 1 2.0", "invalid index for trim count: '2.0'"},
        {"shift 1", "placement override must be 'note' or 'trim', got 'shift'"},
    };
    for (const Case& c : cases) {
        std::vector<NoteOverride> overrides;
        std::optional<song::note::Trim> trim;
        const auto applied = apply_placement_override(overrides, trim, c.line, 5);
        ASSERT_FALSE(applied.has_value()) << c.line;
        EXPECT_EQ(applied.error().message(), std::string("line 5: ") + c.message) << c.line;
        // An override must not be stored half read: "note 1 skip pitch x" has a good first field,
        // yet adds nothing.
        EXPECT_TRUE(overrides.empty()) << c.line;
    }
    // This is 2^64 - 1, the largest index where size_t has 64 bits. It must be accepted, also with
    // a plus sign.
    EXPECT_EQ(parse_index("+18446744073709551615", 1, "i").value(), SIZE_MAX);
}

}  // namespace
