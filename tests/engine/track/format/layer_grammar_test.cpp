/*
 * Tests how the lines of a layer's body become one Layer. Lines starting with "@" hold directives,
 * other unindented lines place notes, motifs or subtracks, and indented lines amend the placement
 * above them. Besides whole bodies, the tests check the sort order of notes, the structure of
 * errors and their line numbers, a single directive applied alone, and very long or broken input.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/track/format/layer_body.hpp"
#include "engine/track/format/layer_body_error.hpp"
#include "engine/track/format/layer_directive.hpp"
#include "engine/track/format/parse_error.hpp"

namespace {

using song::note::Layer;
using song::note::Note;
using song::note::NoteSegment;
using track::format::parse_layer;
using Lines = std::vector<std::string>;

// Builds the note that a line of just these four values should parse to. All other fields keep
// their defaults, so any option the parser set by mistake shows up in the comparison.
Note plain_note(std::string sound, float start, float pitch, float duration) {
    Note note;
    note.sound = std::move(sound);
    note.start = start;
    note.pitch = pitch;
    note.last_segment = NoteSegment::hold(duration);
    return note;
}

// Each case changes a default Layer, and the whole layer is compared, so directives must not touch
// fields they don't name.
TEST(LayerBody, ReadsDirectivesAndClipLines) {
    struct Case {
        Lines lines;
        std::function<void(Layer&)> expect;  // applied to a default layer
    };
    const Case cases[] = {
        {{}, [](Layer&) {}},
        {{"@volume 0.5 @pan -1"},
         [](Layer& l) {
             // One line may hold several directives; a value ends where the next "@" with a letter
             // begins.
             l.volume = 0.5f;
             l.pan = -1;
         }},
        {{"  @volume 0.5 extra tokens"}, [](Layer& l) { l.volume = 0.5f; }},
        {{"@mute"}, [](Layer&) {}},
        {{"@mute yes", "@solo on"},
         [](Layer& l) {
             // "yes" and "on" count as true, but the Messages table rejects "True" and "2". A bare
             // "@mute" is accepted and leaves the flag off.
             l.mute = true;
             l.solo = true;
         }},
        {{"@volume 0.3", "@volume param energy"},
         [](Layer& l) {
             // Binding the volume to a parameter keeps the fixed volume of 0.3, and the scale is 1
             // if not given. The reverse order differs: in the next case a plain "@volume" removes
             // the binding made before it.
             l.volume = 0.3f;
             l.volume_binding = song::note::VolumeBinding{"energy", 1};
         }},
        {{"@volume param energy 0.5 more", "@volume 0.3"}, [](Layer& l) { l.volume = 0.3f; }},
        {{"@loop 16 skip 4"},
         [](Layer& l) {
             // Each "@loop" sets length and skip together. In the next case "@loop 8" therefore
             // drops the earlier skip of 4.
             l.loop_length = 16;
             l.loop_skip = 4;
         }},
        {{"@loop 16 skip 4", "@loop 8"}, [](Layer& l) { l.loop_length = 8; }},
        {{"@tuning just major", "@root 432"},
         [](Layer& l) {
             // A tuning name takes the whole value, spaces included, whereas "@volume" reads its
             // number and ignores what follows.
             l.tuning = "just major";
             l.root = 432;
         }},
        {{"@tuning"}, [](Layer& l) { l.tuning = ""; }},
        // An "@" not followed by a letter starts no directive.
        {{"@ 1 @2"}, [](Layer&) {}},
        {{"@effect lowpass 800 @effect reverb hall"},
         [](Layer& l) {
             // Effects add up in the order written; they don't replace each other as the other
             // directives do.
             l.effects = {song::note::effect::Lowpass{800},
                          song::note::effect::PresetReverb{"hall"}};
         }},
        {{"lead 4 0 1", "lead 0 2 1", "", "lead 0 1 1"},
         [](Layer& l) {
             // Notes are sorted by start, and equal starts keep their written order, so pitch 2
             // comes before pitch 1 at start 0. The empty line is skipped.
             l.notes = {plain_note("lead", 0, 2, 1), plain_note("lead", 0, 1, 1),
                        plain_note("lead", 4, 0, 1)};
         }},
        // A directive line between a note and its curve line does not break the connection; the
        // curve belongs to the note written above it, whatever the sorted order.
        {{"lead 4 0 2", "lead 0 0 1", "@pan 1", "  pitch 0 0 linear, 1 2"},
         [](Layer& l) {
             l.pan = 1;
             Note curved = plain_note("lead", 0, 0, 1);
             // The curve rises from 0 to 2 over the whole length of 1, so there is a single
             // stretch, held in last_segment.
             curved.last_segment = {2, 1, false, false};
             l.notes = {curved, plain_note("lead", 4, 0, 2)};
         }},
        {{"lead 0 0 2", "\tvolume 0 1, 1 0 linear"},
         [](Layer& l) {
             // A tab marks an indented line just as spaces do.
             Note note = plain_note("lead", 0, 0, 2);
             note.volume_curve = {{0, 1, true, true}, {1, 0, false, false}};
             l.notes = {note};
         }},
        {{"motif riff 0 bass", "  note 2 pitch 5 skip", "\ttrim 1 3", "subtrack drums 8",
          "  note 0 volume 0.5", "motif riff 16 bass"},
         [](Layer& l) {
             // Override and trim lines go to the nearest motif or subtrack above them, and several
             // may follow one placement.
             song::note::MotifInstance first;
             first.name = "riff";
             first.sound = "bass";
             song::note::NoteOverride change;
             change.index = 2;
             change.skip = true;
             change.pitch = 5;
             first.overrides = {change};
             first.trim = song::note::Trim{1, 3};
             // The second placement of "riff" shares the name and sound but starts with no
             // overrides or trim, because those belong to one placement and not to the motif's
             // name.
             song::note::MotifInstance second = first;
             second.start = 16;
             second.overrides.clear();
             second.trim.reset();
             song::note::SubtrackInstance sub;
             sub.name = "drums";
             sub.start = 8;
             // The index stays at its default, which has to be the 0 written in the line.
             song::note::NoteOverride quiet;
             quiet.volume = 0.5f;
             sub.overrides = {quiet};
             l.motifs = {first, second};
             l.subtracks = {sub};
         }},
    };
    for (const Case& c : cases) {
        Layer expected;
        c.expect(expected);
        const auto parsed = parse_layer(c.lines);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        EXPECT_EQ(*parsed, expected) << (c.lines.empty() ? "" : c.lines.front());
    }
}

// The result runs -inf, -0, 0, the two 1s as written (b, f), then both NaNs as written (a, c).
// Sorting with a plain < would not do: NaN compares false with everything, which breaks the
// ordering that the standard sort functions require.
TEST(LayerBody, NotesSortStablyInTheTotalOrderOfStarts) {
    const auto layer = parse_layer(Lines{"a nan 0 1", "b 1 0 1", "c -nan 0 1", "d -0 0 1",
                                         "e 0 0 1", "f 1 0 1", "g -inf 0 1"});
    ASSERT_TRUE(layer.has_value());
    // Each sound name is one letter, so joining them spells the order.
    std::string order;
    for (const Note& note : layer->notes) order += note.sound;
    // Every NaN sorts last, as one value whatever its sign: the writer writes each as "NaN".
    EXPECT_EQ(order, "gdebfac");
}

TEST(LayerBody, Messages) {
    struct Case {
        Lines lines;
        const char* message;
    };
    // "@pan" reads its whole value as one number, so "1 2" fails, and a bare "@root" fails on
    // empty text.
    const Case cases[] = {
        {{"@bogus 1"}, "line 1: line 1: unknown layer directive 'bogus'"},
        {{"lead 0 0 1", "@volume 0.5 @Pan 1"}, "line 2: line 2: unknown layer directive 'Pan'"},
        {{"@volume"}, "line 1: line 1: @volume needs a value or 'param <name>'"},
        {{"@volume param"}, "line 1: line 1: @volume param needs a parameter name"},
        {{"@volume loud"}, "line 1: line 1: invalid number for volume: 'loud'"},
        {{"@volume param e x"}, "line 1: line 1: invalid number for volume scale: 'x'"},
        {{"@mute True"}, "line 1: line 1: invalid bool for mute: 'True'"},
        {{"@solo 2"}, "line 1: line 1: invalid bool for solo: '2'"},
        {{"@pan left"}, "line 1: line 1: invalid number for pan: 'left'"},
        {{"@pan 1 2"}, "line 1: line 1: invalid number for pan: '1 2'"},
        {{"@root"}, "line 1: line 1: invalid number for root: ''"},
        {{"@loop"}, "line 1: line 1: loop needs a length"},
        {{"@loop x"}, "line 1: line 1: invalid number for loop: 'x'"},
        {{"@loop 16 4"}, "line 1: line 1: unexpected loop token '4'"},
        {{"@loop 16 skip"}, "line 1: line 1: loop skip needs a value"},
        {{"@loop 16 skip x"}, "line 1: line 1: invalid number for skip: 'x'"},
        {{"@loop 16 skip 4 8"}, "line 1: line 1: extra tokens after loop skip"},
        {{"motif riff 0 bass", "  pitch 0 0, 1 2"},
         "line 2: indented pitch/volume curve without a preceding note"},
        {{"  volume 0 1"}, "line 1: indented pitch/volume curve without a preceding note"},
        {{"lead 0 0 1", "", "  note 1 skip"},
         "line 3: indented override without a preceding motif or subtrack instance"},
        {{"\ttrim 0 1"},
         "line 1: indented override without a preceding motif or subtrack instance"},
        {{"lead 0 0 1", "  pitch"}, "line 2: line 2: note curve needs points"},
        {{"lead 0 0 1", "  pitch 0 0,"}, "line 2: line 2: envelope point needs '<x> <y> [curve]'"},
        {{"motif riff 0 bass", "  shift 2"},
         "line 2: line 2: placement override must be 'note' or 'trim', got 'shift'"},
        {{"lead 0"}, "line 1: line 1: note needs pitch"},
        {{"song.wav 0 0 1"},
         "line 1: line 1: audio clips were replaced by sampler sounds: define '<name>: sample "
         "\"song.wav\"' under '# Sounds' and place it as a note"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_layer(c.lines);
        ASSERT_FALSE(parsed.has_value()) << c.message;
        EXPECT_EQ(parsed.error().message(), c.message);
    }
}

// Callers can examine an error by type and not only by its text: the outer error holds the line,
// and its source keeps the original error object.
TEST(LayerBody, ErrorsAreSectionAtWithTheirSource) {
    using track::multisong::layer::LayerBodyError;
    // The empty first line makes the expected number 2, so a parser that ignored empty lines when
    // counting would fail.
    const auto order = parse_layer(Lines{"", "  pitch 0 0"});
    ASSERT_FALSE(order.has_value());
    const auto* at = order.error().get_if<sectioned::ParseError::SectionAt>();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->line, 2u);
    const auto* body = at->source.as<LayerBodyError>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->kind(), LayerBodyError::Kind::CurveWithoutNote);

    const auto line = parse_layer(Lines{"@bogus"});
    ASSERT_FALSE(line.has_value());
    const auto* line_at = line.error().get_if<sectioned::ParseError::SectionAt>();
    ASSERT_NE(line_at, nullptr);
    // A failed directive keeps the line parser's own error type as its source, where the case
    // above holds a LayerBodyError.
    EXPECT_NE(line_at->source.as<track::format::ParseError>(), nullptr);
    // The cause is the inner error, so its message has a single prefix.
    EXPECT_EQ(line.error().cause()->message(), "line 1: unknown layer directive 'bogus'");
}

TEST(LayerBody, NestedParseNamesTheLayerAndShiftsErrors) {
    // The final 40 is the line number of the block's first body line.
    sectioned::Instance block{"lead", {"@volume 0.5", "lead 0 0 1"}, {}, 40};
    const auto layer = track::format::parse_layer_nested(block);
    ASSERT_TRUE(layer.has_value());
    EXPECT_EQ(layer->name, "lead");
    EXPECT_EQ(layer->volume, 0.5f);

    block.lines.push_back("@bogus");
    // The third body line is at 40 + 3 - 1 = 42. Only the outer number is shifted; the inner one
    // still counts within the body.
    EXPECT_EQ(track::format::parse_layer_nested(block).error().message(),
              "line 42: line 3: unknown layer directive 'bogus'");
}

TEST(LayerDirective, ChangesOnlyWhatItNames) {
    Layer layer;
    // A binding is set beforehand to show that "pan" leaves it alone, as only a plain volume
    // directive removes it.
    layer.volume_binding = song::note::VolumeBinding{"e", 2};
    ASSERT_TRUE(track::format::apply_layer_directive(layer, "pan", "0.25", 1).has_value());
    EXPECT_EQ(layer.pan, 0.25f);
    EXPECT_TRUE(layer.volume_binding.has_value());
    // Just the first eight characters are compared, enough to show that the line number reaches
    // the effect parser, whatever its wording.
    EXPECT_EQ(
        track::format::apply_layer_directive(layer, "effect", "", 6).error().message().substr(0, 8),
        "line 6: ");
}

// Covers inputs whose cost or size could get out of hand: 20000 options on one line, a text of
// 100000 characters that never closes, and a curve of 20001 points.
TEST(LayerBody, HostileInputNeitherCrashesNorHangs) {
    const std::string many_options = [] {
        std::string line = "lead 0 0 1";
        for (int i = 0; i < 20000; ++i) line += " volume 1";
        return line;
    }();
    const std::string open_text = "lead 0 0 1 \"" + std::string(100000, 'a') + " b c";
    const std::string many_points = [] {
        std::string line = "  pitch 0 0";
        for (int i = 0; i < 20000; ++i) line += ", 1 1";
        return line;
    }();
    // The shorter bodies hold broken UTF-8, a start of 1e39 that is too large for a float,
    // infinities and NaN, and the index 2^64, one more than 64 bits can hold.
    const Lines bodies[] = {
        {many_options},
        {open_text},
        {"lead 0 0 1", many_points},
        {"\xff\xfe 0 0 1", "  \xc3", "@\xe2\x82"},
        {"lead 1e39 nan inf glide -inf vol-ramp nan arpeggio nan rate inf repeat 4294967295"},
        {"motif m 99999999999999999999 s", "  note 18446744073709551616"},
        {"@" + std::string(100000, 'a')},
    };
    // The results are dropped on purpose: these bodies may parse or fail, as long as the call
    // returns.
    for (const Lines& body : bodies) (void)parse_layer(body);
    // These two are long but well formed, so length alone must not make them fail. The note isn't
    // repeated, so the bound on repeated points doesn't apply.
    EXPECT_TRUE(parse_layer(Lines{many_options}).has_value());
    EXPECT_TRUE(parse_layer(Lines{"lead 0 0 1", many_points}).has_value());
}

}  // namespace
