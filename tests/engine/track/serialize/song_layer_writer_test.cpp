/*
 * Checks how songs, layers, motifs, notes and placements are written as text, and that the text
 * reads back. The first tests fill models by hand and pin the exact spelling: what is left out as
 * a default, the order of lines and clauses, and when a curve gets a short form. The later ones
 * start from text: expect_round_trip compares models and texts over fixed bodies, while
 * expect_written_text_settles compares only texts over bodies drawn by RandomBodies. Both go
 * through the write overloads, which pick the serializer by the type of the model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/track/format/layer_body.hpp"
#include "engine/track/format/motif_body.hpp"
#include "engine/track/format/song_body.hpp"
#include "engine/track/serialize/layer_writer.hpp"
#include "engine/track/serialize/motif_writer.hpp"
#include "engine/track/serialize/note_writer.hpp"
#include "engine/track/serialize/song_writer.hpp"
#include "tests/engine/track/serialize/text_lines.hpp"

namespace {

using song::WavePoint;
using song::note::Layer;
using song::note::Note;
using song::note::NoteSegment;
using track::multisong::Jump;
using track::multisong::Motif;
using track::multisong::Song;
using Lines = std::vector<std::string>;
using serialize_test::lines_of;

// The templates further down call write on whatever model they parsed. The models live in other
// namespaces, so argument-dependent lookup would not find an overload here: one for a new model
// has to stand above those templates.
std::string write(const Song& song) {
    std::string out;
    track::serialize::serialize_song(song, out);
    return out;
}

std::string write(const Layer& layer) {
    std::string out;
    track::serialize::serialize_layer(layer, out);
    return out;
}

std::string write(const Motif& motif) {
    std::string out;
    track::serialize::serialize_motif(motif, out);
    return out;
}

// The whole length sits in last_segment as one held stretch, and segments stays empty. Tests that
// want a curve either lay it over this length with set_pitch_curve or replace the segments
// themselves.
Note note(std::string sound, float start, float pitch, float duration) {
    Note n;
    n.sound = std::move(sound);
    n.start = start;
    n.pitch = pitch;
    n.last_segment = NoteSegment::hold(duration);
    return n;
}

TEST(SongWriter, TempoIsAlwaysWrittenAndDefaultsAreLeftOut) {
    Song song;
    song.layers = {"a"};
    EXPECT_EQ(write(song), "@tempo 120\n@layer a\n");

    Song ramp;
    ramp.tempo = 90;
    // The end is stored as a ratio but written as a tempo: 90 * 2 = 180.
    ramp.end_ratio = 2;
    EXPECT_EQ(write(ramp), "@tempo 90 180\n");
    ramp.end_ratio = 1.0000001f;  // within one unit of 32-bit precision at 1
    EXPECT_EQ(write(ramp), "@tempo 90\n");
}

TEST(SongWriter, TempoBinding) {
    Song bound;
    // A scale of 1 is left out, and so is the tempo under the binding while it stays at its
    // default of 120.
    bound.tempo_binding = track::multisong::TempoBinding{"speed", 1};
    EXPECT_EQ(write(bound), "@tempo param speed\n");
    bound.tempo_binding->scale = 0.5f;
    EXPECT_EQ(write(bound), "@tempo param speed 0.5\n");
    // The tempo under the binding still clocks the beats, so it is kept.
    bound.tempo = 100;
    EXPECT_EQ(write(bound), "@tempo 100\n@tempo param speed 0.5\n");
    const auto back = track::format::parse_song(lines_of(write(bound)));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, bound);
}

TEST(SongWriter, LinesInTheirFixedOrder) {
    Song song;
    song.tempo = 128.5f;
    song.beats_per_bar = 3;
    song.seed = 42;
    // Params come out sorted by the bytes of their names, so capital Beta goes ahead of alpha;
    // layers, markers and jumps are expected in the order they are given here.
    song.params = {{"zeta", 1}, {"alpha", -0.25f}, {"Beta", 2}};
    song.length = 64;
    song.layers = {"drums", "bass"};
    song.markers = {{"intro", 0}, {"drop", 16.5f}};
    // Only the target is set, so the line ends after it: no skip, no tempo, and no if clause for
    // the default condition.
    Jump plain;
    plain.target = "next";
    Jump full;
    full.target = "verse";
    full.skip = 4;
    full.tempo = track::multisong::TempoSet{140};
    full.via = track::multisong::JumpTransition{"fill", "drums"};
    full.condition = {track::multisong::RandomSource{}, track::multisong::Comparison::GreaterEqual,
                      0.5f};
    song.jumps = {plain, full};
    Jump carry;
    carry.target = "b";
    // A carried tempo is a factor on the tempo and is written with a multiplication sign, where
    // TempoSet above gives a bare number.
    carry.tempo = track::multisong::TempoCarry{1.5f};
    carry.condition = {track::multisong::PlaysSource{}, track::multisong::Comparison::Less, 3};
    Jump at_beat;
    at_beat.target = "c";
    at_beat.condition = {track::multisong::ParamSource{"energy"},
                         track::multisong::Comparison::NotEqual, 0.1f};
    // A jump-at is tied either to a marker name or to a beat, and both forms are written straight
    // after the directive.
    song.jump_ats = {{std::string("drop"), carry}, {32.0f, at_beat}};
    // The multiplication sign is the UTF-8 pair C3 97. The literal is split after it because a hex
    // escape takes in all hex digits that follow, so the 1 of 1.5 would otherwise become part of
    // the escape.
    EXPECT_EQ(write(song),
              "@tempo 128.5\n"
              "@signature 3 4\n"
              "@seed 42\n"
              "@param Beta 2\n"
              "@param alpha -0.25\n"
              "@param zeta 1\n"
              "@length 64\n"
              "@layer drums\n"
              "@layer bass\n"
              "@marker 0 intro\n"
              "@marker 16.5 drop\n"
              "@jump next\n"
              "@jump verse 4 tempo 140 via fill sound drums if random >= 0.5\n"
              "@jump-at drop b tempo \xC3\x97"
              "1.5 if plays < 3\n"
              "@jump-at 32 c if energy != 0.1\n");
}

TEST(SongWriter, PlaysCountIsWholeAndSaturated) {
    struct Case {
        float value;
        const char* text;
    };
    // The threshold is a float but a count of plays is written as a whole number: 2.7 is cut to 2,
    // a negative value or not-a-number becomes 0, and 1e20 stops at 2^32 - 1. A plain cast of the
    // last three to an unsigned integer would be undefined.
    const Case cases[] = {{2.7f, " if plays == 2"},
                          {-1, " if plays == 0"},
                          {std::numeric_limits<float>::quiet_NaN(), " if plays == 0"},
                          {1e20f, " if plays == 4294967295"}};
    for (const Case& c : cases) {
        Jump jump;
        jump.condition = {track::multisong::PlaysSource{}, track::multisong::Comparison::Equal,
                          c.value};
        std::string line;
        // The clauses are appended without a target, so the line begins with the space that would
        // separate them from it.
        track::serialize::append_jump_clauses(line, jump);
        EXPECT_EQ(line, c.text);
    }
}

TEST(LayerWriter, Directives) {
    Layer layer;
    // A layer of defaults gives no directives, and write must not leave an empty line for them
    // either.
    EXPECT_EQ(track::serialize::layer_directives(layer), "");
    EXPECT_EQ(write(layer), "");

    layer.volume = 0.5f;
    layer.pan = -1;
    EXPECT_EQ(write(layer), "@volume 0.5 @pan -1\n");

    Layer full;
    full.volume = 0.5f;  // not written: the binding wins
    full.volume_binding = song::note::VolumeBinding{"energy", 0.75f};
    full.pan = 0.25f;
    full.mute = true;
    full.solo = true;
    full.loop_length = 16;
    full.loop_skip = 4;
    full.tuning = "just";
    full.root = 432;
    full.effects = {song::note::effect::Lowpass{800}, song::note::effect::PresetReverb{"hall"}};
    // All directives share one line in a fixed order, whatever order the fields were set in. The
    // effects come last and keep their own order.
    EXPECT_EQ(track::serialize::layer_directives(full),
              "@volume param energy 0.75 @pan 0.25 @mute true @solo true @loop 16 skip 4 "
              "@tuning just @root 432 @effect lowpass 800 @effect reverb hall");

    Layer looped;
    looped.loop_length = 8;
    // One float step above 1 still counts as a scale of 1, so no factor is written. The loop
    // likewise has no skip part, as none was set.
    looped.volume_binding = song::note::VolumeBinding{"e", 1.0000001f};
    EXPECT_EQ(track::serialize::layer_directives(looped), "@volume param e @loop 8");
}

TEST(LayerWriter, NotesSortedPlacementsInOrder) {
    Layer layer;
    // The starts are chosen to pin the sort. Note e at -0 comes before c and d at 0, though it
    // stands last in the list and its start is written as 0; c and d tie and keep their order; the
    // not-a-number start goes to the end instead of upsetting the comparison.
    layer.notes = {note("b", 4, 0, 1), note("a", std::numeric_limits<float>::quiet_NaN(), 0, 1),
                   note("c", 0, 1, 1), note("d", 0, 2, 1), note("e", -0.0f, 3, 1)};
    song::note::MotifInstance riff;
    // Placements are not sorted: riff at beat 8 stays ahead of the one at 0.5. Overrides and then
    // the trim follow as indented lines under the placement they belong to, so nothing may come
    // between them.
    riff.name = "riff";
    riff.start = 8;
    riff.sound = "bass";
    riff.transpose = -12;
    riff.tuning = "just";
    song::note::NoteOverride skip;
    skip.index = 1;
    skip.skip = true;
    riff.overrides = {skip};
    riff.trim = song::note::Trim{0, 4};
    song::note::MotifInstance second;
    second.name = "riff";
    second.start = 0.5f;
    second.sound = "bass";
    song::note::SubtrackInstance sub;
    sub.name = "drums";
    sub.start = 16;
    // Copied before the sound is set, so the two lines differ just by the sound and transpose: a
    // subtrack without a sound of its own writes none.
    song::note::SubtrackInstance sounded = sub;
    sounded.sound = "kit";
    sounded.transpose = 2;
    layer.motifs = {riff, second};
    layer.subtracks = {sub, sounded};
    EXPECT_EQ(write(layer),
              "e 0 3 1\n"
              "c 0 1 1\n"
              "d 0 2 1\n"
              "b 4 0 1\n"
              "a NaN 0 1\n"
              "motif riff 8 bass transpose -12 tuning just\n"
              "  note 1 skip\n"
              "  trim 0 4\n"
              "motif riff 0.5 bass\n"
              "subtrack drums 16\n"
              "subtrack drums 16 kit transpose 2\n");
}

TEST(NoteWriter, Options) {
    struct Case {
        Note note;
        const char* text;
    };
    std::vector<Case> cases;
    cases.push_back({note("lead", 0, 0, 1), "lead 0 0 1"});
    {
        Note n = note("lead", 1.5f, -3, 0.25f);
        // The curve is laid over the length that is already there, so the note must have its
        // duration first. A ramp from 0 to 7 fits on the note line as a glide.
        n.set_pitch_curve(song::ramp_curve(7, false, false));
        cases.push_back({n, "lead 1.5 -3 0.25 glide 7 linear"});
    }
    {
        Note n = note("lead", 0, 0, 3);
        n.set_pitch_curve(song::ramp_curve(-2, false, true));
        n.volume = 0.5f;
        // Eased both ways is the default shape, so vol-ramp carries no word after its 0.25. The
        // plain volume is a separate option and is written between glide and vol-ramp.
        n.volume_curve = song::volume_ramp(0.25f, true, true);
        cases.push_back({n, "lead 0 0 3 glide -2 ease-out volume 0.5 vol-ramp 0.25"});
    }
    {
        Note n = note("lead", 0, 0, 2);
        // The path stores shapes for the stretches between points. Nothing follows the last point,
        // so its shape is lost and it is written as linear, although it was set to ease both ways.
        n.set_pitch_curve({{0, 0, true, true}, {0.5f, 3, true, false}, {1, 0, true, true}});
        cases.push_back({n, "lead 0 0 2\n  pitch 0 0, 0.5 3 ease-in, 1 0 linear"});
    }
    {
        // An offset at the very start is a curve whose first point is not at 0: no glide.
        Note n = note("lead", 0, 0, 2);
        n.set_pitch_curve({{0, 2, false, false}, {1, 4, false, false}});
        cases.push_back({n, "lead 0 0 2\n  pitch 0 2 linear, 1 4 linear"});
    }
    {
        // The repeat belongs to the note line, so it stands ahead of the indented curve line. The
        // volume curve is stored as points, not as stretches.
        Note n = note("lead", 0, 0, 4);
        n.pitch_repeat = 4;
        n.volume_curve = {{0, 0, false, false}, {0.5f, 1, true, true}, {1, 0, false, false}};
        cases.push_back({n, "lead 0 0 4 repeat 4\n  volume 0 0 linear, 0.5 1, 1 0 linear"});
    }
    {
        // A two-point volume curve that does not start at 1 is no ramp.
        Note n = note("lead", 0, 0, 1);
        n.volume_curve = {{0, 0.5f, true, true}, {1, 1, false, false}};
        // Playing the curve once is the same as not repeating it, so a count of 1 is not written.
        n.volume_repeat = 1;
        cases.push_back({n, "lead 0 0 1\n  volume 0 0.5, 1 1 linear"});
    }
    {
        Note n = note("voice", 2, 5, 1);
        // The apostrophe is a flag beside the text, and it is written inside the quotes, in front
        // of the text.
        n.text = "la la";
        n.text_apostrophe = true;
        n.volume = 1.0000001f;  // within tolerance of 1: left out
        n.arpeggio = {0, 4, 7.5f};
        n.arpeggio_rate = 8;
        cases.push_back({n, "voice 2 5 1 \"'la la\" arpeggio 0 4 7.5 rate 8"});
    }
    {
        Note n = note("voice", 0, 0, 1);
        // With no text at all the quotes are still written, as they are the one place where the
        // flag can be kept. The volume is not-a-number, which no tolerance around 1 takes in, so
        // it is written too.
        n.text_apostrophe = true;
        n.volume = std::numeric_limits<float>::quiet_NaN();
        cases.push_back({n, "voice 0 0 1 \"'\" volume NaN"});
    }
    {
        // The duration written is the note's whole length.
        Note n = note("lead", 0, 0, 0);
        // Each stretch holds a change of pitch, a length and its two ease flags. The lengths add
        // up to 1.5 + 0.5 = 2, the first stretch ends at x = 1.5 / 2 = 0.75 with pitch 1, and the
        // second adds 0, so the curve ends at 1 1.
        n.segments = {{1, 1.5f, false, false}};
        n.last_segment = {0, 0.5f, true, true};
        cases.push_back({n, "lead 0 0 2\n  pitch 0 0 linear, 0.75 1, 1 1 linear"});
    }
    for (const Case& c : cases) EXPECT_EQ(track::serialize::format_note(c.note), c.text);

    // A motif note has no sound column; its line starts with the beat.
    Note motif_note = note("", 1, 2, 0.5f);
    motif_note.pitch_repeat = 2;
    EXPECT_EQ(track::serialize::format_motif_note(motif_note), "1 2 0.5 repeat 2");
}

// The one-token forms only where they read back as the very same points; a curve that merely
// comes close keeps its line, or reading it back would move its last point or change its shape.
TEST(NoteWriter, GlideAndRampOnlyWhereTheyReadBackAlike) {
    Note n = note("lead", 0, 0, 1);
    n.segments = {};
    // A single stretch that rises by 3 is a ramp from 0, so it is written as a glide in all the
    // cases below, whatever becomes of the volume curve.
    n.last_segment = {3, 1, true, true};
    EXPECT_EQ(track::serialize::format_note(n), "lead 0 0 1 glide 3");
    struct Case {
        std::vector<WavePoint> volume;
        const char* text;
    };
    // No tolerance applies to the last x: 1.0000001f and 0.99999994f are the floats next to 1, and
    // both keep the curve line. A volume curve also keeps the shape of its last point, so an end
    // that eases both ways is no vol-ramp, while a linear one is. A curve flat at 1 keeps its line
    // as well.
    const Case cases[] = {
        {{{0, 1, false, true}, {1, 0.5f, false, false}},
         "lead 0 0 1 glide 3 vol-ramp 0.5 ease-out"},
        {{{0, 1, false, true}, {1.0000001f, 0.5f, false, false}},
         "lead 0 0 1 glide 3\n  volume 0 1 ease-out, 1.0000001 0.5 linear"},
        {{{0, 1, false, true}, {0.99999994f, 0.5f, false, false}},
         "lead 0 0 1 glide 3\n  volume 0 1 ease-out, 0.99999994 0.5 linear"},
        {{{0, 1, false, true}, {0.9999f, 0.5f, false, false}},
         "lead 0 0 1 glide 3\n  volume 0 1 ease-out, 0.9999 0.5 linear"},
        {{{0, 1, false, true}, {1, 0.5f, true, true}},
         "lead 0 0 1 glide 3\n  volume 0 1 ease-out, 1 0.5"},
        {{{0, 1, false, false}, {1, 1, false, false}},
         "lead 0 0 1 glide 3\n  volume 0 1 linear, 1 1 linear"},
    };
    for (const Case& c : cases) {
        n.volume_curve = c.volume;
        EXPECT_EQ(track::serialize::format_note(n), c.text);
    }
}

TEST(PlacementWriter, OverridesInTheirFixedOrder) {
    // Every option is set at once to pin the order on the line, in which the list of curve points
    // comes last.
    song::note::NoteOverride full;
    full.index = 3;
    full.skip = true;
    full.pitch = 5;
    full.start = 1.5f;
    full.duration = 2;
    full.glide = -1;
    full.volume = 0.5f;
    full.text = "hey you";
    full.pitch_curve = std::vector<WavePoint>{{0, 0, true, true}, {1, 2, false, false}};
    EXPECT_EQ(track::serialize::format_note_override(full),
              "note 3 skip pitch 5 start 1.5 duration 2 glide -1 volume 0.5 text \"hey you\" "
              "pitch-curve 0 0, 1 2 linear");
    song::note::NoteOverride bare;
    EXPECT_EQ(track::serialize::format_note_override(bare), "note 0");
    // A text that is set but empty differs from no text: it must be written, or reading back would
    // lose the override.
    bare.text = "";
    EXPECT_EQ(track::serialize::format_note_override(bare), "note 0 text \"\"");

    song::note::MotifInstance motif;
    motif.name = "m";
    motif.sound = "s";
    // A transpose of -0 equals 0 and is left out, whereas the start is written even when it is 0.
    motif.transpose = -0.0f;
    EXPECT_EQ(track::serialize::format_motif_instance(motif), "motif m 0 s");
    song::note::SubtrackInstance sub;
    sub.name = "l";
    sub.start = 2.5f;
    sub.tuning = "t";
    EXPECT_EQ(track::serialize::format_subtrack_instance(sub), "subtrack l 2.5 tuning t");
}

TEST(MotifWriter, NotesKeepTheirOrder) {
    Motif motif;
    // The second note starts earlier, yet it stays second: unlike a layer, a motif is not sorted
    // by start.
    motif.notes = {note("", 4, 0, 1), note("", 0, 2, 0.5f)};
    motif.notes[1].set_pitch_curve({{0, 0, true, true}, {0.5f, 1, true, true}, {1, 0, true, true}});
    EXPECT_EQ(write(motif), "4 0 1\n0 2 0.5\n  pitch 0 0, 0.5 1, 1 0 linear\n");
    EXPECT_EQ(write(Motif{}), "");
}

// Parsing the written text gives the same value back, and writing that value again gives the
// same text.
template <class T, class Parse>
void expect_round_trip(const Lines& body, Parse parse) {
    // A failed ASSERT leaves only this helper, so the calling test still goes on to its next body.
    const auto first = parse(body);
    ASSERT_TRUE(first.has_value()) << body.at(0) << ": " << first.error().message();
    const std::string text = write(*first);
    const auto second = parse(lines_of(text));
    ASSERT_TRUE(second.has_value()) << text << ": " << second.error().message();
    EXPECT_EQ(*second, *first) << text;
    EXPECT_EQ(write(*second), text);
}

TEST(RoundTrip, Songs) {
    // The bodies mix spellings that the writer does not use itself, such as a star for the tempo
    // factor or 1e-3 for a length, with repeated and unsorted lines. The text may therefore differ
    // from the body; it is the model that has to come back equal.
    const Lines bodies[] = {
        {},
        {"@layer a"},
        {"@tempo 90 180", "@signature 7 8", "@seed 3", "@param b 1", "@param a -2.5", "@length 48",
         "@layer drums", "@layer", "@layer two words", "@marker 16 drop", "@marker 0 start",
         "@jump verse 4 tempo *1.5 via fill sound drums if plays < 3",
         "@jump chorus if random > 0.25", "@jump-at drop b -1 tempo 90 if energy == 1",
         "@jump-at 8 c"},
        {"@tempo 100 150", "@tempo param speed 2"},
        {"@tempo param speed",
         "@jump x tempo \xC3\x97"
         "0.5",
         "@param nan nan"},
        {"@tempo 0.1", "@length 1e-3", "@marker 1e30 far", "@jump-at 3.4028235e38 far"},
    };
    for (const Lines& body : bodies) {
        // Calling front() on an empty vector is undefined, and the first body is empty, hence the
        // test for it here and in the condition below.
        SCOPED_TRACE(body.empty() ? "" : body.front());
        // NaN compares unequal: skip the value comparison for the body that holds one.
        if (!body.empty() && body.front() == "@tempo param speed") {
            const auto song = track::format::parse_song(body);
            ASSERT_TRUE(song.has_value());
            // The param named nan holds not-a-number, so the texts stand in for the models:
            // writing what was read back must repeat the first text.
            const std::string text = write(*song);
            EXPECT_EQ(write(*track::format::parse_song(lines_of(text))), text);
            continue;
        }
        expect_round_trip<Song>(body, [](const Lines& l) { return track::format::parse_song(l); });
    }
}

TEST(RoundTrip, Layers) {
    // Starts such as 4, 0 and 1 are out of order on purpose: the writer sorts them, so the model
    // first read must match the one read from sorted lines. The last body uses magnitudes that a
    // float rounds or barely holds, the longest being the largest finite float written out in
    // full.
    const Lines bodies[] = {
        {},
        {"@volume 0.5 @pan -1 @mute on", "@solo yes @loop 16 skip 4 @tuning just @root 432"},
        {"@volume param energy 0.5", "@effect lowpass 800", "@effect reverb hall"},
        {"@loop 8", "@effect echo 0.25 0.5 0.3", "@effect highpass param cut 200 2000"},
        {"lead 4 0 1 \"'la la\" volume 0.5", "lead 0 -3 2 glide 7 ease-in vol-ramp 0.25 linear",
         "lead 0 1 1 arpeggio 0 4 7 rate 12 repeat 3", "bass -2.5 0 0.125"},
        {"lead 0 0 2", "  pitch 0 0, 0.5 3 ease-in, 1 0", "  volume 0 0 linear, 0.25 1, 1 0",
         "lead 2 0 4 glide 5", "  pitch 0 1 linear, 1 4 ease-out"},
        {"motif riff 0 bass transpose -12 tuning just", "  note 1 skip",
         "  note 2 pitch 5 start 1 duration 0.5 glide 2 volume 0.25 text \"hi there\"",
         "  note 0 pitch-curve 0 0, 0.5 2 ease-out, 1 0 linear", "  trim 1 8", "motif riff 16 bass",
         "subtrack drums 0", "  trim 0 2", "subtrack drums 32 kit transpose 2",
         "  note 4 text \"\"", "subtrack drums 64 tuning just"},
        {"lead 99999999999 0 1e-7", "lead -1e30 1e30 340282346638528859811704183484516925440"},
    };
    for (const Lines& body : bodies) {
        SCOPED_TRACE(body.empty() ? "" : body.front());
        expect_round_trip<Layer>(body,
                                 [](const Lines& l) { return track::format::parse_layer(l); });
    }
}

TEST(RoundTrip, Motifs) {
    // The lines have no sound name, and their starts may go backwards, as from 4 to 0 to -1.
    const Lines bodies[] = {
        {},
        {"4 0 1", "0 2 0.5 \"la\"", "-1 7 2 repeat 2"},
        {"0 0 1 glide -2 linear vol-ramp 0", "1 0 2", "  pitch 0 0, 0.25 1 ease-in, 1 1",
         "  volume 0 0.5 linear, 1 1", "2 0 1 arpeggio -12 0 rate 4 volume 2"},
    };
    for (const Lines& body : bodies) {
        SCOPED_TRACE(body.empty() ? "" : body.front());
        expect_round_trip<Motif>(body,
                                 [](const Lines& l) { return track::format::parse_motif(l); });
    }
}

// Random bodies built from the grammar's own line shapes with awkward numbers: whatever parses
// must be written as text that parses again and is written the same once more, also for curves
// laid over notes of negative, infinite or not-a-number length.
class RandomBodies {
public:
    // The seed must not be 0: next() only shifts and xors the state, so it would then return 0 for
    // ever and each draw would pick the first item.
    explicit RandomBodies(std::uint32_t seed) : state_(seed) {}

    Lines song() {
        return body({"@tempo {n} {n}", "@tempo param p {n}", "@signature {i} {i}", "@seed {i}",
                     "@param p{i} {n}", "@length {n}", "@layer {w}", "@marker {n} m{i}",
                     "@jump {w} {n} tempo *{n} via {w} sound {w} if plays < {i}",
                     "@jump {w} tempo {n} if random >= {n}", "@jump-at {n} {w} {n}",
                     "@jump-at m{i} {w} if e != {n}"});
    }
    // Lines are drawn independently, so an indented pitch, note or trim line may come first or
    // land under a line it does not fit. Bodies the parser turns down for this are skipped by
    // expect_written_text_settles.
    Lines layer() {
        return body({"@volume {n} @pan {n} @root {n}", "@volume param e {n}", "@mute {b} @solo {b}",
                     "@loop {n} skip {n}", "@tuning {w}", "{w} {n} {n} {n}",
                     "{w} {n} {n} {n} glide {n} {c} volume {n}",
                     "{w} {n} {n} {n} vol-ramp {n} {c} repeat {i}",
                     "{w} {n} {n} {n} \"{t}\" arpeggio {n} {n} rate {n}", "  pitch {p}",
                     "  volume {p}", "motif {w} {n} {w} transpose {n} tuning {w}",
                     "subtrack {w} {n} {w}", "subtrack {w} {n} transpose {n}",
                     "  note {i} skip pitch {n} start {n} duration {n}",
                     "  note {i} glide {n} volume {n} text \"{t}\"", "  note {i} pitch-curve {p}",
                     "  trim {i} {i}"});
    }
    Lines motif() {
        return body({"{n} {n} {n}", "{n} {n} {n} glide {n} {c} \"{t}\"",
                     "{n} {n} {n} vol-ramp {n} arpeggio {n} rate {n} repeat {i}", "  pitch {p}",
                     "  volume {p}"});
    }

private:
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    template <std::size_t N>
    const char* pick(const char* const (&items)[N]) {
        return items[next() % N];
    }
    std::string number() {
        // The list mixes ordinary values with a signed zero, large magnitudes, infinities and
        // not-a-number, and the same list fills starts, lengths, tempos and curve values alike.
        static const char* const numbers[] = {"0",   "1",    "-2",  "0.5", "0.1",  "3.75",  "-0",
                                              "1e9", "1e30", "nan", "inf", "-inf", "0.333", "4"};
        return pick(numbers);
    }
    std::string points() {
        std::string out;
        const std::uint32_t count = 1 + next() % 4;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i) out += ", ";
            // Each x is picked without regard to the one before, so points may share an x or run
            // backwards.
            static const char* const xs[] = {"0", "0.25", "0.5", "1", "0.1"};
            out += std::string(pick(xs)) + " " + number();
            static const char* const curves[] = {"", " linear", " ease-in", " ease-out"};
            out += pick(curves);
        }
        return out;
    }
    // Copies the shape and replaces each hole by a drawn value. A hole must be exactly a brace,
    // one letter and a brace: i moves on by two here and by one in the loop, so a hole at 0
    // continues at 3. A letter without a case below would add nothing and vanish from the line.
    std::string fill(std::string_view shape) {
        std::string out;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            if (shape[i] != '{') {
                out += shape[i];
                continue;
            }
            const char kind = shape[i + 1];
            i += 2;
            static const char* const words[] = {"a", "b", "lead", "drums"};
            static const char* const texts[] = {"la", "'la la", "", "x  y"};
            static const char* const curves[] = {"linear", "ease-in", "ease", "ease-out"};
            static const char* const flags[] = {"yes", "off", "1"};
            switch (kind) {
                case 'n':
                    out += number();
                    break;
                case 'i':
                    out += std::to_string(next() % 5);
                    break;
                case 'w':
                    out += pick(words);
                    break;
                case 't':
                    out += pick(texts);
                    break;
                case 'c':
                    out += pick(curves);
                    break;
                case 'b':
                    out += pick(flags);
                    break;
                case 'p':
                    out += points();
                    break;
            }
        }
        return out;
    }
    // The braced lists in song(), layer() and motif() bind to this array reference and N is
    // deduced from them, so a shape can be added without keeping a count. Doing so changes which
    // bodies a seed gives.
    template <std::size_t N>
    Lines body(const char* const (&shapes)[N]) {
        Lines lines;
        // Zero to six lines, so an empty body is among those tried.
        const std::uint32_t count = next() % 7;
        for (std::uint32_t i = 0; i < count; ++i) lines.push_back(fill(pick(shapes)));
        return lines;
    }

    std::uint32_t state_;
};

// Compares texts and never models, because the random numbers include not-a-number, which would
// make equal models differ. The count is passed by reference since the ASSERT macros require a
// function that returns void.
template <class Parse>
void expect_written_text_settles(const Lines& body, Parse parse, int& parsed_bodies) {
    const auto parsed = parse(body);
    // A body that does not parse is no failure, as the shapes are filled without regard to what
    // the grammar allows in that place. The count shows how many got past this point.
    if (!parsed) return;
    ++parsed_bodies;
    const std::string text = write(*parsed);
    const auto again = parse(lines_of(text));
    ASSERT_TRUE(again.has_value()) << text << ": " << again.error().message();
    const std::string text_again = write(*again);
    EXPECT_EQ(text_again, text);
    // The third pass makes sure that the text has settled and does not drift a little with each
    // reading.
    const auto third = parse(lines_of(text_again));
    ASSERT_TRUE(third.has_value()) << text_again;
    EXPECT_EQ(write(*third), text_again);
}

TEST(RoundTrip, WrittenTextOfRandomBodiesParsesAgain) {
    // The fixed seed gives the same sequence on each run. The three kinds share one generator, so
    // the bodies of one depend on the draws made for the others before it, and a failing body
    // cannot be reached by running its kind alone.
    RandomBodies random(12345);
    int songs = 0, layers = 0, motifs = 0;
    for (int i = 0; i < 3000; ++i) {
        expect_written_text_settles(
            random.song(), [](const Lines& l) { return track::format::parse_song(l); }, songs);
        expect_written_text_settles(
            random.layer(), [](const Lines& l) { return track::format::parse_layer(l); }, layers);
        expect_written_text_settles(
            random.motif(), [](const Lines& l) { return track::format::parse_motif(l); }, motifs);
    }
    // Enough bodies parse for the property to mean something.
    EXPECT_GT(songs, 300);
    // With 3000 bodies drawn per kind, more than a tenth must parse. A change to the shapes or the
    // grammar that makes most bodies invalid shows up here instead of passing unnoticed.
    EXPECT_GT(layers, 300);
    EXPECT_GT(motifs, 300);
}

}  // namespace
