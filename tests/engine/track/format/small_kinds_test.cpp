/*
 * Tests the grammars of six small section kinds: waves, tunings, subtitles, snapshots, reverb
 * presets and, through whole documents, sounds. The grammar tests hand body lines straight to a
 * format parser and compare the value or the full error message. The closing tests run the same
 * kinds through a sectioned document, to see which of them add the file line to an error and
 * whether a text already in normal form is written back unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "engine/track/format/reverb_presets.hpp"
#include "engine/track/format/snapshots.hpp"
#include "engine/track/format/subtitles.hpp"
#include "engine/track/format/tunings.hpp"
#include "engine/track/format/waves.hpp"
#include "engine/track/multisong/reverb_section.hpp"
#include "engine/track/multisong/snapshot_section.hpp"
#include "engine/track/multisong/sound_section.hpp"
#include "engine/track/multisong/subtitle_section.hpp"
#include "engine/track/multisong/tuning_section.hpp"
#include "engine/track/multisong/wave_section.hpp"
#include "sectioned/document.hpp"
#include "sectioned/section_list.hpp"
#include "sectioned/sections.hpp"

namespace {

using Lines = std::vector<std::string>;
using song::Tuning;
using song::WavePoint;
using track::multisong::ReverbPreset;
using track::multisong::Snapshot;
using track::multisong::Subtitle;
using track::multisong::SubtitleTrack;
using track::multisong::Wave;
namespace format = track::format;

constexpr float inf = std::numeric_limits<float>::infinity();

// Gives successes a text of their own, so a case that parses by mistake shows up as a plain
// mismatch. Calling error() on a result that holds a value would be undefined behaviour.
template <class T>
std::string message_of(const std::expected<T, sectioned::ParseError>& result) {
    return result ? std::string("(parsed)") : result.error().message();
}

// ---- Waves ----

TEST(WaveGrammar, Vertices) {
    // Two vertices may share an x, which makes a jump: at 0.5 the wave goes from 1 to -3. The
    // empty line is skipped, outer spaces are trimmed, and y has no range limit like the one on x,
    // as 1e9 shows.
    const auto wave = format::parse_wave(
        Lines{"0 0", "", "0.5 1 linear", "0.5 -3 ease-in", "1 0 ease-out", " 1 1e9 ease "});
    ASSERT_TRUE(wave.has_value()) << wave.error().message();
    // The two flags encode the curve word: linear is false, false; ease-in sets the first;
    // ease-out sets the second; ease sets both. A vertex without a word gets the same flags as
    // ease.
    const std::vector<WavePoint> expected = {
        {0, 0, true, true},  {0.5f, 1, false, false}, {0.5f, -3, true, false},
        {1, 0, false, true}, {1, 1e9f, true, true},
    };
    EXPECT_EQ(wave->points, expected);
    // A body without lines is a valid wave with no points, so users of a wave have to cope with an
    // empty list.
    EXPECT_EQ(format::parse_wave(Lines{})->points.size(), 0u);
}

TEST(WaveGrammar, Messages) {
    const std::pair<Lines, const char*> cases[] = {
        {{"0.5 1", "0.25 0"}, "line 2: line 2: wave vertices must run in non-decreasing x"},
        {{"1.5 0"}, "line 1: line 1: wave x must be within 0..=1"},
        {{"-0.1 0"}, "line 1: line 1: wave x must be within 0..=1"},
        {{"nan 0"}, "line 1: line 1: wave x must be within 0..=1"},
        {{"0 0 wobble"},
         "line 1: line 1: unknown curve 'wobble' (expected linear, ease-in, ease-out or ease)"},
        {{"0"}, "line 1: line 1: wave vertex needs '<x> <y>' plus an optional curve"},
        {{"0 0 linear x"}, "line 1: line 1: wave vertex needs '<x> <y>' plus an optional curve"},
        {{"a 0"}, "line 1: line 1: invalid number for wave x: 'a'"},
        {{"0 b"}, "line 1: line 1: invalid number for wave y: 'b'"},
        {{"0 0", "", "0 x"}, "line 3: line 3: invalid number for wave y: 'x'"},
    };
    // The failing line is the last one of each case, so back() labels the case; it needs every
    // case to have at least one line.
    for (const auto& [lines, message] : cases)
        EXPECT_EQ(message_of(format::parse_wave(lines)), message) << lines.back();
}

// ---- Tunings ----

Tuning parse_tuning_ok(const Lines& lines) {
    // The check is non-fatal because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. On failure the default tuning lets the caller carry on.
    const auto tuning = format::parse_tuning(lines);
    EXPECT_TRUE(tuning.has_value()) << message_of(tuning);
    return tuning ? *tuning : Tuning{};
}

TEST(TuningGrammar, Bodies) {
    struct Case {
        Lines lines;
        std::vector<float> ratios;
        float period;
    };
    // Ratios are divided by the first one so that it becomes 1: 5/4 after 9/8 gives 1.25 / 1.125,
    // about 1.111. A first ratio of 0 is left undivided, as in "0 3". An equal line also resets
    // the period to 2, so "period 3" lasts only when it comes after. Later ratio lines append to
    // what is there, and words after the argument of equal or period are ignored.
    const Case cases[] = {
        {{"equal 12"}, Tuning::equal_ratios(12), 2},
        {{"equal +5 ignored"}, Tuning::equal_ratios(5), 2},
        {{"9/8 5/4 3/2"}, {1, (5.0f / 4) / (9.0f / 8), (3.0f / 2) / (9.0f / 8)}, 2},
        {{"1 9/8", "5/4"}, {1, 9.0f / 8, 5.0f / 4}, 2},
        {{"period 3", "equal 13"}, Tuning::equal_ratios(13), 2},
        {{"equal 13", "period 3"}, Tuning::equal_ratios(13), 3},
        {{"equal 2", "3"}, {1, Tuning::equal_ratios(2)[1], 3}, 2},
        {{"period 3/2 ignored", "1 1.25"}, {1, 1.25f}, 1.5f},
        {{"equal 0"}, {1}, 2},
        {{}, {1}, 2},
        {{"0 3"}, {0, 3}, 2},
        {{"equal 4096"}, Tuning::equal_ratios(4096), 2},
    };
    for (const Case& c : cases) {
        const Tuning tuning = parse_tuning_ok(c.lines);
        // Ratios are compared exactly, which works because the expected values are computed with
        // the same float divisions. The guard is for the case without lines, where lines[0] would
        // be out of bounds.
        EXPECT_EQ(tuning.ratios, c.ratios) << (c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(tuning.period, c.period) << (c.lines.empty() ? "" : c.lines[0]);
    }
}

TEST(TuningGrammar, Messages) {
    // The two long counts are 2^64 - 1 and a number too large for 64 bits. Both must be refused
    // with the token quoted as written, never wrapped or cut to a small count that would pass.
    const std::pair<Lines, const char*> cases[] = {
        {{"equal"}, "line 1: line 1: equal needs a step count"},
        {{"equal -5"}, "line 1: line 1: invalid step count '-5'"},
        {{"equal 1.5"}, "line 1: line 1: invalid step count '1.5'"},
        {{"equal +"}, "line 1: line 1: invalid step count '+'"},
        // Beyond the limit the ratio table would be too large to build.
        {{"equal 4097"}, "line 1: line 1: invalid step count '4097'"},
        {{"equal 18446744073709551615"},
         "line 1: line 1: invalid step count '18446744073709551615'"},
        {{"equal 99999999999999999999999999"},
         "line 1: line 1: invalid step count '99999999999999999999999999'"},
        {{"period"}, "line 1: line 1: period needs a ratio"},
        {{"period 3/0"}, "line 1: line 1: ratio has zero denominator"},
        {{"1", "", "3/0"}, "line 3: line 3: ratio has zero denominator"},
        {{"x/2"}, "line 1: line 1: invalid number for ratio numerator: 'x'"},
        {{"2/y"}, "line 1: line 1: invalid number for ratio denominator: 'y'"},
        {{"1 fifth"}, "line 1: line 1: invalid number for ratio: 'fifth'"},
    };
    for (const auto& [lines, message] : cases)
        EXPECT_EQ(message_of(format::parse_tuning(lines)), message) << lines.back();
    // Calls the line function directly, because parse_tuning skips blank lines and would not reach
    // this error. Without the body parser around it, the line number appears once.
    Tuning empty{{}, 2};
    EXPECT_EQ(format::apply_tuning_line(empty, "  ", 4).error().message(),
              "line 4: empty tuning line");
}

TEST(TuningGrammar, EqualSteps) {
    // Recognises ratios that divide a period of 2 evenly and returns the number of steps. A single
    // step gives no count, and neither does a period of 3, even with twelve matching ratios.
    EXPECT_EQ(format::equal_steps(Tuning::equal(12)), 12u);
    EXPECT_EQ(format::equal_steps(Tuning::equal(2)), 2u);
    EXPECT_EQ(format::equal_steps(Tuning::equal(1)), std::nullopt);
    EXPECT_EQ(format::equal_steps(Tuning{Tuning::equal_ratios(12), 3}), std::nullopt);
    EXPECT_EQ(format::equal_steps(Tuning{{1, 1.5f}, 2}), std::nullopt);
    // Within 0.001 % of each step counts as equal.
    std::vector<float> close = Tuning::equal_ratios(12);
    // This puts the step 0.0005 % off, inside the tolerance. The second factor multiplies the
    // changed value and brings it to about 0.0105 % off, well outside.
    close[7] *= 1.000005f;
    EXPECT_EQ(format::equal_steps(Tuning{close, 2}), 12u);
    close[7] *= 1.0001f;
    EXPECT_EQ(format::equal_steps(Tuning{close, 2}), std::nullopt);
    std::vector<float> with_nan = Tuning::equal_ratios(12);
    // A NaN compares false with everything, so a test for "differs too much" would let it pass;
    // the match has to be required instead.
    with_nan[3] = std::nanf("");
    EXPECT_EQ(format::equal_steps(Tuning{with_nan, 2}), std::nullopt);
}

// ---- Subtitles ----

TEST(SubtitleGrammar, SortedByBeatKeepingTheOrderOfEqualBeats) {
    // Nine lines give eight subtitles: the empty line is skipped, while "4" alone is a subtitle
    // without text.
    const auto track =
        format::parse_subtitles(Lines{"8 world", "0 hello", "4", "", "4  second   at  four  ",
                                      "-0 minus zero", "0 plus", "nan late", "-inf early"});
    ASSERT_TRUE(track.has_value()) << track.error().message();
    const auto& s = track->subtitles;
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[0], (Subtitle{"early", -inf}));
    // -0 sorts before 0 although == calls them equal, so a plain less-than would not give this
    // order. The sign bit is checked for the same reason.
    EXPECT_EQ(s[1].text, "minus zero");
    EXPECT_TRUE(std::signbit(s[1].beat));
    // hello and plus share beat 0 and keep the order in which they were written, so the sort must
    // be stable.
    EXPECT_EQ(s[2], (Subtitle{"hello", 0}));
    EXPECT_EQ(s[3], (Subtitle{"plus", 0}));
    EXPECT_EQ(s[4], (Subtitle{"", 4}));
    // Only the outer spaces of the text are trimmed; the inner run is kept.
    EXPECT_EQ(s[5], (Subtitle{"second   at  four", 4}));
    EXPECT_EQ(s[6], (Subtitle{"world", 8}));
    // A NaN beat sorts last. Only the text is compared, since NaN never equals itself and a
    // whole-value comparison would fail.
    EXPECT_EQ(s[7].text, "late");
}

TEST(SubtitleGrammar, MessagesCarryOnlyTheBlockLine) {
    EXPECT_EQ(message_of(format::parse_subtitles(Lines{"0 a", "", "soon b"})),
              "line 3: invalid number for subtitle beat: 'soon'");
    const auto nested =
        sectioned::parse_nested<SubtitleTrack>(sectioned::Instance{"intro", {"x y"}, {}, 40});
    EXPECT_EQ(message_of(nested), "line 1: invalid number for subtitle beat: 'x'");
}

// ---- Snapshots ----

TEST(SnapshotGrammar, LaterLinesReplaceEarlierOnes) {
    // The second drums line overwrites the first, so each parameter keeps one value. A tab
    // separates name and value as well as a space does.
    const auto snapshot = format::parse_snapshot(Lines{"drums 0.5", "bass 1", "drums\t 0.25 "});
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();
    const std::map<std::string, float> expected = {{"bass", 1}, {"drums", 0.25f}};
    EXPECT_EQ(snapshot->values, expected);
}

TEST(SnapshotGrammar, Messages) {
    // The name ends at the first space and the rest is the value, so "drums  1 2" is reported with
    // its leading space as ' 1 2'. That space alone does no harm, as the tab case above shows; the
    // second number does.
    const std::pair<Lines, const char*> cases[] = {
        {{"drums"}, "line 1: snapshot entry needs '<param> <value>'"},
        {{"a 1", "", "drums loud"}, "line 3: invalid snapshot value 'loud'"},
        {{"drums  1 2"}, "line 1: invalid snapshot value ' 1 2'"},
    };
    for (const auto& [lines, message] : cases)
        EXPECT_EQ(message_of(format::parse_snapshot(lines)), message) << lines.back();
}

// ---- Reverb presets ----

TEST(ReverbPresetGrammar, LimitsAndDefaults) {
    struct Case {
        Lines lines;
        ReverbPreset preset;
    };
    // Out-of-range values are pulled to the limit instead of being refused: mix 2 becomes 1,
    // room_size -3 and predelay -1 become 0. Predelay is not held to 1, so 12 stays. Missing keys
    // keep their defaults, a repeated key takes its last value, and a NaN predelay ends up as 0.
    const Case cases[] = {
        {{}, ReverbPreset{0.5f, 0.7f, 0.4f, 0.01f}},
        {{"mix 2", "predelay -1"}, ReverbPreset{0.5f, 0.7f, 1, 0}},
        {{"room_size -3", "decay 0.25", "predelay 12"}, ReverbPreset{0, 0.25f, 0.4f, 12}},
        {{"decay 0.1", "decay 0.9"}, ReverbPreset{0.5f, 0.9f, 0.4f, 0.01f}},
        {{"predelay nan"}, ReverbPreset{0.5f, 0.7f, 0.4f, 0}},
    };
    for (const Case& c : cases) {
        const auto preset = format::parse_reverb_preset(c.lines);
        ASSERT_TRUE(preset.has_value()) << preset.error().message();
        EXPECT_EQ(*preset, c.preset);
    }
    // Unlike predelay, a NaN mix passes through the limits unchanged. It is tested apart from the
    // table because NaN would make the preset unequal to itself.
    const auto with_nan = format::parse_reverb_preset(Lines{"mix nan"});
    ASSERT_TRUE(with_nan.has_value());
    EXPECT_TRUE(std::isnan(with_nan->mix));
}

TEST(ReverbPresetGrammar, Messages) {
    const std::pair<Lines, const char*> cases[] = {
        {{"size 0.3"}, "line 1: unknown reverb key 'size'"},
        {{"mix"}, "line 1: invalid reverb value ''"},
        // The value is checked before the key.
        {{"size big"}, "line 1: invalid reverb value 'big'"},
        {{"decay 0.5", "", "mix  lots"}, "line 3: invalid reverb value ' lots'"},
        {{"Mix 1"}, "line 1: unknown reverb key 'Mix'"},
    };
    for (const auto& [lines, message] : cases)
        EXPECT_EQ(message_of(format::parse_reverb_preset(lines)), message) << lines.back();
}

// ---- Line numbers through a whole document ----

struct Kinds : sectioned::ListSections<Kinds> {
    sectioned::SectionList<song::sound::Sound> sounds;
    sectioned::SectionList<Tuning> tunings;
    sectioned::SectionList<Wave> waves;
    sectioned::SectionList<SubtitleTrack> subtitles;
    sectioned::SectionList<Snapshot> snapshots;
    sectioned::SectionList<ReverbPreset> reverb;

    auto lists() { return std::tie(sounds, tunings, waves, subtitles, snapshots, reverb); }
    auto lists() const { return std::tie(sounds, tunings, waves, subtitles, snapshots, reverb); }
    bool operator==(const Kinds&) const = default;
};

// A document whose only block, under `title`, has its first body line at file line 12 and the
// bad line as its third body line (file line 14).
std::string document_with_bad_line(const std::string& title, const std::string& good,
                                   const std::string& bad) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += "\n";
    text += "# " + title + "\n\n## item\n" + good + "\n\n" + bad + "\n";
    return text;
}

TEST(SmallKindsInADocument, FileLineShowsForSoundsWavesAndTunings) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"Sounds", "sine 1", "@decay x", "line 14: line 3: invalid number for duration: 'x'"},
        {"Waves", "0 0", "2 0", "line 14: line 3: wave x must be within 0..=1"},
        {"Tunings", "1 9/8", "3/0", "line 14: line 3: ratio has zero denominator"},
        {"Subtitles", "0 hi", "x hello", "line 3: invalid number for subtitle beat: 'x'"},
        {"Snapshots", "a 1", "b", "line 3: snapshot entry needs '<param> <value>'"},
        {"Reverb", "mix 1", "size 1", "line 3: unknown reverb key 'size'"},
    };
    for (const auto& [title, good, bad, message] : cases) {
        const auto document =
            sectioned::Document<Kinds>::parse_with(document_with_bad_line(title, good, bad), false);
        ASSERT_FALSE(document.has_value()) << title;
        EXPECT_EQ(document.error().message(), message) << title;
    }
}

TEST(SmallKindsInADocument, ParseAndWriteBack) {
    // The text is already in the form the writer produces, with sections in lists() order, one
    // blank line between blocks and numbers in short form. Any change to the written layout
    // therefore has to be made here too.
    const std::string text =
        "# Sounds\n\n## bass\ntriangle 1\n@decay 0.5 ease-out\n\n"
        "# Tunings\n\n## just\n1 1.125 1.25\n\n## edo\nequal 19\n\n"
        "# Waves\n\n## bump\n0 0\n0.5 1 linear\n1 0\n\n"
        "# Subtitles\n\n## words\n0 hello\n8 world\n\n"
        "# Snapshots\n\n## quiet\nbass 0.25\ndrums 0\n\n"
        "# Reverb\n\n## hall\nroom_size 0.9\ndecay 0.8\nmix 0.3\npredelay 0.02\n";
    const auto document = sectioned::Document<Kinds>::parse_with(text, true);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    // The parsed tuning holds 19 separate ratios, yet it must come back as "equal 19", so the
    // writer has to recognise equal steps. The tuning just fails that match and is written as its
    // ratios.
    EXPECT_EQ(document->sections.tunings.get("edo")->ratios.size(), 19u);
    EXPECT_EQ(document->serialize(), text);
}

}  // namespace
