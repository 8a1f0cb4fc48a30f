/*
 * Checks how the text lines of a song block become a Song and which message a malformed line
 * gives. Accepted input is compared as a whole value with a default Song that a small function has
 * adjusted, so a field set by mistake fails just as a missing one does. Rejected input is compared
 * by its complete message, line number included. Further tests cover marker order, the nesting of
 * the error value, the names that parse_song_directive treats differently from parse_song, and
 * oversized or malformed text. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/track/format/parse_error.hpp"
#include "engine/track/format/song_body.hpp"
#include "engine/track/format/song_directive.hpp"

namespace {

using track::format::parse_song;
using track::multisong::Comparison;
using track::multisong::Jump;
using track::multisong::JumpAt;
using track::multisong::Marker;
using track::multisong::Song;
using Lines = std::vector<std::string>;

// Leaves the other fields at their defaults, so a bare "@jump b" must equal jump_to("b"). A case
// then sets just the fields that its line spells out.
Jump jump_to(std::string target) {
    Jump jump;
    jump.target = std::move(target);
    return jump;
}

// PlaysSource, RandomSource and ParamSource each convert to the source argument, so one helper
// serves the three kinds of condition. The value is a float even for plays, whose text has to be a
// whole number.
track::multisong::Condition condition(track::multisong::ConditionSource source,
                                      Comparison comparison, float value) {
    track::multisong::Condition c;
    c.source = std::move(source);
    c.comparison = comparison;
    c.value = value;
    return c;
}

TEST(SongBody, ReadsDirectivesIntoTheSong) {
    struct Case {
        Lines lines;
        std::function<void(Song&)> expect;  // applied to a default song
    };
    // No lines and blank lines both give the default song. White space around a directive is
    // dropped, so the tab and the trailing spaces around "@tempo 100" do not matter. When a
    // directive appears twice, the cases also fix whether it replaces, adds to or keeps what came
    // before.
    const Case cases[] = {
        {{}, [](Song&) {}},
        {{"", "   ", "\t@tempo 100  "}, [](Song& s) { s.tempo = 100; }},
        {{"@tempo 90 180"},
         [](Song& s) {
             s.tempo = 90;
             // The end tempo is stored relative to the start: 180 / 90 = 2.
             s.end_ratio = 2;
         }},
        // A second value after a tempo of 0 or less means nothing, even when it is not a number.
        {{"@tempo 0 180"}, [](Song& s) { s.tempo = 0; }},
        {{"@tempo -5 fast"}, [](Song& s) { s.tempo = -5; }},
        {{"@tempo 90 180 extra"},
         [](Song& s) {
             s.tempo = 90;
             // Tokens after the end tempo are ignored, while @param and @signature reject theirs
             // in the Messages table.
             s.end_ratio = 2;
         }},
        {{"@tempo 100", "@tempo param speed"},
         [](Song& s) {
             s.tempo = 100;
             // A binding leaves the earlier plain tempo of 100 in place, and its scale is 1 when
             // left out. The reverse order behaves differently: in the next case "@tempo 80"
             // removes the binding to speed together with its 0.5 scale.
             s.tempo_binding = track::multisong::TempoBinding{"speed", 1};
         }},
        {{"@tempo param speed 0.5 extra", "@tempo 80"}, [](Song& s) { s.tempo = 80; }},
        {{"@layer"}, [](Song& s) { s.layers = {""}; }},
        {{"@layer drums", "@layer  lead  two "},
         [](Song& s) {
             // Layers add up in written order. The rest of the line is one name, trimmed only at
             // its ends, so the two spaces inside "lead  two" survive. A bare "@layer" adds an
             // empty name instead of failing.
             s.layers = {"drums", "lead  two"};
         }},
        {{"@length 32"}, [](Song& s) { s.length = 32; }},
        {{"@signature 7"},
         [](Song& s) {
             s.beats_per_bar = 7;
             // The beat unit falls back to 4 when only the beats per bar are given.
             s.beat_unit = 4;
         }},
        {{"@signature 6 +8"},
         [](Song& s) {
             s.beats_per_bar = 6;
             s.beat_unit = 8;
         }},
        {{"@seed +7"}, [](Song& s) { s.seed = 7; }},
        {{"@seed 4294967295"}, [](Song& s) { s.seed = 4294967295u; }},
        {{"@param b 0.5", "@param a", "@param b 2"},
         [](Song& s) {
             // A repeated name keeps its last value, so b ends at 2 and not 0.5. A parameter
             // without a default gets 0.
             s.params = {{"a", 0}, {"b", 2}};
         }},
        {{"@marker 8 b", "@marker 4 a", "@marker 4 c", "@marker -1 d"},
         [](Song& s) {
             // Markers are ordered by beat and not by name or line. Both a and c sit at beat 4 and
             // keep their written order, which needs a stable sort. A beat may be negative.
             s.markers = {{"d", -1}, {"a", 4}, {"c", 4}, {"b", 8}};
         }},
        {{"@marker 2 x extra"},
         [](Song& s) {
             s.markers = {{"x", 2}};
         }},
        {{"@jump b"}, [](Song& s) { s.jumps = {jump_to("b")}; }},
        {{"@jump verse 4 tempo \xC3\x97"
          "1.5 via fill sound drums if plays < 3"},
         [](Song& s) {
             Jump j = jump_to("verse");
             j.skip = 4;
             // The bytes C3 97 are the UTF-8 multiplication sign, which makes the number a factor
             // on the tempo. The input literal is split right after them because a C++ hex escape
             // would otherwise take in the digit 1 that follows. This line also uses all four
             // optional clauses in their required order.
             j.tempo = track::multisong::TempoCarry{1.5f};
             j.via = track::multisong::JumpTransition{"fill", "drums"};
             j.condition = condition(track::multisong::PlaysSource{}, Comparison::Less, 3);
             s.jumps = {j};
         }},
        {{"@jump b tempo *2", "@jump c tempo 2"},
         [](Song& s) {
             Jump carry = jump_to("b");
             carry.tempo = track::multisong::TempoCarry{2};
             Jump set = jump_to("c");
             // Without a leading mark the number is a tempo to set. "*2" and "2" hold the same
             // number but give different types, so the comparison tells them apart.
             set.tempo = track::multisong::TempoSet{2};
             s.jumps = {carry, set};
         }},
        {{"@jump b if random >= 0.5", "@jump c if energy != -1", "@jump d if plays == +4"},
         [](Song& s) {
             Jump r = jump_to("b");
             r.condition =
                 condition(track::multisong::RandomSource{}, Comparison::GreaterEqual, 0.5f);
             Jump p = jump_to("c");
             // A source word that is neither random nor plays is read as a parameter name, here
             // energy and in the next case x.
             p.condition =
                 condition(track::multisong::ParamSource{"energy"}, Comparison::NotEqual, -1);
             Jump n = jump_to("d");
             n.condition = condition(track::multisong::PlaysSource{}, Comparison::Equal, 4);
             s.jumps = {r, p, n};
         }},
        {{"@jump-at 16 b", "@jump-at drop c -2 tempo 90 if x <= 1"},
         [](Song& s) {
             Jump c = jump_to("c");
             c.skip = -2;
             c.tempo = track::multisong::TempoSet{90};
             c.condition = condition(track::multisong::ParamSource{"x"}, Comparison::LessEqual, 1);
             // A position that reads as a number is stored as a float, and other text as a marker
             // name. The explicit 16.0f and std::string pick the matching alternative.
             s.jump_ats = {JumpAt{16.0f, jump_to("b")}, JumpAt{std::string("drop"), c}};
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh default song, so changes made for one case cannot reach
        // the next.
        Song expected;
        c.expect(expected);
        const auto parsed = parse_song(c.lines);
        ASSERT_TRUE(parsed.has_value()) << c.lines.at(0) << ": " << parsed.error().message();
        EXPECT_EQ(*parsed, expected) << (c.lines.empty() ? "" : c.lines.back());
    }
}

TEST(SongBody, MarkersSortByBeatInTheTotalOrder) {
    // Beats include both zeros, an infinity and NaN, for which the plain less-than operator gives
    // no usable order: it treats -0 and 0 as equal and is false for every comparison with NaN. A
    // sort relying on it alone would have undefined results here.
    const auto song = parse_song(Lines{"@marker nan n", "@marker 1 one", "@marker -nan m",
                                       "@marker -inf low", "@marker 0 zero", "@marker -0 mzero"});
    ASSERT_TRUE(song.has_value());
    std::vector<std::string> names;
    for (const Marker& m : song->markers) names.push_back(m.name);
    // -0 comes before 0 although it was written later. Both NaN markers come last in written
    // order, so the minus sign in "-nan" does not move that marker in front of -inf.
    EXPECT_EQ(names, (std::vector<std::string>{"low", "mzero", "zero", "one", "n", "m"}));
}

TEST(SongBody, Messages) {
    struct Case {
        Lines lines;
        const char* message;
    };
    const Case cases[] = {
        {{"tempo 100"}, "line 1: expected an '@' directive, got 'tempo'"},
        {{"", "@tempo 100", "@bogus 1"}, "line 3: unknown global directive 'bogus'"},
        {{"@"}, "line 1: unknown global directive ''"},
        {{"@Tempo 100"}, "line 1: unknown global directive 'Tempo'"},
        {{"@tempo"}, "line 1: @tempo needs a value or 'param <name>'"},
        {{"@tempo param"}, "line 1: @tempo param needs a parameter name"},
        {{"@tempo fast"}, "line 1: invalid number for tempo: 'fast'"},
        {{"@tempo 90 x"}, "line 1: invalid number for end tempo: 'x'"},
        {{"@tempo param p x"}, "line 1: invalid number for tempo scale: 'x'"},
        {{"@param"}, "line 1: @param needs a name"},
        {{"@param a 1 2"}, "line 1: @param takes only <name> [default]"},
        {{"@param a x"}, "line 1: invalid number for param default: 'x'"},
        {{"@import std:drums"},
         "line 1: '@import' belongs in the document header, not inside a song"},
        {{"@length"}, "line 1: invalid number for length: ''"},
        {{"@length 4 bars"}, "line 1: invalid number for length: '4 bars'"},
        {{"@marker"}, "line 1: @marker needs a beat"},
        {{"@marker 4"}, "line 1: @marker needs a name"},
        {{"@marker x y"}, "line 1: invalid number for marker beat: 'x'"},
        {{"@marker 4 16"},
         "line 1: marker name '16' is a number, which a jump target could not tell apart from a "
         "beat"},
        {{"@marker 4 inf"},
         "line 1: marker name 'inf' is a number, which a jump target could not tell apart from "
         "a beat"},
        {{"@marker 4 a", "@marker 8 a"}, "line 2: marker 'a' is defined twice in this song"},
        {{"@seed"}, "line 1: invalid seed ''"},
        {{"@seed -7"}, "line 1: invalid seed '-7'"},
        {{"@seed 4294967296"}, "line 1: invalid seed '4294967296'"},
        {{"@seed 1 2"}, "line 1: invalid seed '1 2'"},
        {{"@signature"}, "line 1: @signature needs <beats_per_bar> [beat_unit]"},
        {{"@signature 0"}, "line 1: invalid positive integer for beats_per_bar: '0'"},
        {{"@signature 4 2.5"}, "line 1: invalid positive integer for beat_unit: '2.5'"},
        {{"@signature 3 4 4"}, "line 1: @signature takes only <beats_per_bar> [beat_unit]"},
        {{"@jump"}, "line 1: @jump needs a target"},
        {{"@jump-at"}, "line 1: @jump-at needs a beat or marker name"},
        {{"@jump-at 4"}, "line 1: @jump-at needs a target"},
        {{"@jump b x"}, "line 1: invalid number for jump skip: 'x'"},
        {{"@jump-at 4 b x"}, "line 1: invalid number for jump-at skip: 'x'"},
        {{"@jump b tempo"}, "line 1: jump 'tempo' needs a value"},
        {{"@jump-at 1 b tempo"}, "line 1: jump-at 'tempo' needs a value"},
        {{"@jump b tempo \xC3\x97x"}, "line 1: invalid number for jump tempo carry factor: 'x'"},
        {{"@jump b tempo *"}, "line 1: invalid number for jump tempo carry factor: ''"},
        {{"@jump b tempo fast"}, "line 1: invalid number for jump tempo: 'fast'"},
        {{"@jump b via"}, "line 1: jump 'via' needs a motif name"},
        {{"@jump b via fill"}, "line 1: jump 'via' needs 'sound <name>'"},
        {{"@jump b via fill with drums"}, "line 1: expected 'sound', got 'with'"},
        {{"@jump b via fill sound"}, "line 1: jump 'via sound' needs a sound name"},
        {{"@jump-at 4 b via"}, "line 1: jump-at 'via' needs a motif name"},
        // The clauses only come in the order skip, tempo, via, if.
        {{"@jump b via f sound d tempo 2"}, "line 1: expected 'if', got 'tempo'"},
        {{"@jump b tempo 2 4"}, "line 1: expected 'if', got '4'"},
        {{"@jump b 4 5"}, "line 1: expected 'if', got '5'"},
        {{"@jump b if"}, "line 1: condition needs a source"},
        {{"@jump b if plays"}, "line 1: condition needs a comparison"},
        {{"@jump b if plays =< 3"}, "line 1: unknown comparison '=<'"},
        {{"@jump b if plays <"}, "line 1: condition needs a value"},
        {{"@jump b if plays < 2.5"}, "line 1: plays condition needs a whole number, got '2.5'"},
        {{"@jump b if plays < -1"}, "line 1: plays condition needs a whole number, got '-1'"},
        {{"@jump b if x < y"}, "line 1: invalid number for condition value: 'y'"},
        {{"@jump b if plays < 3 now"}, "line 1: extra tokens after condition"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_song(c.lines);
        // The test has to stop here on success, because error() may only be read from a failed
        // result.
        ASSERT_FALSE(parsed.has_value()) << c.message;
        EXPECT_EQ(parsed.error().message(), c.message);
    }
}

TEST(SongBody, ErrorIsASectionAroundALineError) {
    const auto parsed = parse_song(Lines{"@tempo 100", "@bogus"});
    ASSERT_FALSE(parsed.has_value());
    // The outer error is the general one shared by sectioned documents. The format's own error
    // hangs below it as the source, and callers can still get it back with its type, not just as
    // text.
    const auto* section = parsed.error().get_if<sectioned::ParseError::Section>();
    ASSERT_NE(section, nullptr);
    const auto* inner = section->source.as<track::format::ParseError>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->value(), track::format::ParseError::Variant(track::format::ParseError::Line{
                                  2, "unknown global directive 'bogus'"}));
}

TEST(SongDirective, ReportsWhatEachDirectiveMeans) {
    using namespace track::format;
    // The single-directive parser accepts import and does not look at its argument. Rejecting it
    // inside a song is left to parse_song, as the Messages table shows.
    EXPECT_EQ(*parse_song_directive("import", "anything at all", 1),
              SongDirective(song_directive::Import{}));
    // The last argument is the line number used in errors, and has no effect on a successful
    // result.
    EXPECT_EQ(*parse_song_directive("param", "level 0.25", 1),
              SongDirective(song_directive::Param{"level", 0.25f}));
    // "@layer" is the body's own: as a directive it is unknown.
    EXPECT_EQ(parse_song_directive("layer", "a", 4).error().message(),
              "line 4: unknown global directive 'layer'");
}

TEST(SongBody, HostileInputNeitherCrashesNorHangs) {
    const std::string huge(200000, '9');
    const std::string invalid_utf8 = "@jump \xff\xfe if \xc3 < 1";
    const auto long_jump = "@jump b" + std::string(100000, ' ') + "if x < 1";
    // Whether these inputs parse is left open: the results are dropped, and the loop only needs
    // every call to return. They cover very long numbers, bytes that are not valid UTF-8, a gap of
    // 100000 spaces between tokens, and NaN as both a beat and a tempo factor.
    for (const Lines& lines :
         {Lines{"@tempo " + huge}, Lines{"@seed " + huge}, Lines{"@marker " + huge + " x"},
          Lines{invalid_utf8}, Lines{long_jump}, Lines{"@jump-at nan b tempo \xC3\x97nan"}}) {
        (void)parse_song(lines);
    }
    // A 1 followed by 200000 nines is far beyond the range of a float. It parses as infinity and
    // is not an error, unlike a seed that is too large.
    const auto tempo = parse_song(Lines{"@tempo 1" + huge});
    ASSERT_TRUE(tempo.has_value());
    EXPECT_TRUE(std::isinf(tempo->tempo));
}

}  // namespace
