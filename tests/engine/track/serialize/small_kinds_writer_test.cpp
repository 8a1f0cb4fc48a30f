/*
 * Checks the text forms of waves, tunings, subtitles, snapshots and reverb presets against their
 * readers. A small wrapper per kind passes its parser and serializer to round_trip, which compares
 * both models and both texts and returns the first text written, so one expected string in a test
 * also covers the way back. Models that hold not-a-number, and a tuning too fine for the short
 * form, are built directly and handled outside round_trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/track/format/reverb_presets.hpp"
#include "engine/track/format/snapshots.hpp"
#include "engine/track/format/subtitles.hpp"
#include "engine/track/format/tunings.hpp"
#include "engine/track/format/waves.hpp"
#include "engine/track/serialize/reverb_presets.hpp"
#include "engine/track/serialize/snapshots.hpp"
#include "engine/track/serialize/subtitles.hpp"
#include "engine/track/serialize/tunings.hpp"
#include "engine/track/serialize/waves.hpp"
#include "tests/engine/track/serialize/text_lines.hpp"

namespace {

using Lines = std::vector<std::string>;
using song::Tuning;
using track::multisong::ReverbPreset;
using track::multisong::Snapshot;
using track::multisong::SubtitleTrack;
using track::multisong::Wave;
namespace format = track::format;
namespace serialize = track::serialize;

using serialize_test::split_lines;

// Parses, writes, parses the text written and writes again: the models and the texts agree.
template <class T, class Parse, class Write>
std::string round_trip(const Lines& lines, Parse parse, Write write) {
    // The ASSERT macros need a function returning void, so a failed parse is recorded with EXPECT
    // and the function is left by hand before the result is dereferenced.
    const auto first = parse(lines);
    EXPECT_TRUE(first.has_value()) << (first ? "" : first.error().message());
    if (!first) return "";
    std::string text;
    write(*first, text);
    const auto second = parse(split_lines(text));
    EXPECT_TRUE(second.has_value()) << text;
    if (!second) return text;
    // This needs models equal to themselves, which one holding not-a-number is not.
    EXPECT_EQ(*second, *first) << text;
    std::string again;
    write(*second, again);
    EXPECT_EQ(again, text);
    return text;
}

std::string wave_text(const Lines& lines) {
    return round_trip<Wave>(lines, format::parse_wave, serialize::serialize_wave);
}
std::string tuning_text(const Lines& lines) {
    return round_trip<Tuning>(lines, format::parse_tuning, serialize::serialize_tuning);
}
std::string subtitle_text(const Lines& lines) {
    return round_trip<SubtitleTrack>(lines, format::parse_subtitles,
                                     serialize::serialize_subtitles);
}
std::string snapshot_text(const Lines& lines) {
    return round_trip<Snapshot>(lines, format::parse_snapshot, serialize::serialize_snapshot);
}
std::string reverb_text(const Lines& lines) {
    return round_trip<ReverbPreset>(lines, format::parse_reverb_preset,
                                    serialize::serialize_reverb_preset);
}

TEST(SmallKindWriters, Waves) {
    EXPECT_EQ(wave_text({"0 0", "0.5 1 linear", "1 0"}), "0 0\n0.5 1 linear\n1 0\n");
    // Zeros lose their sign and spare decimals, 1e10 is written in full, and ease, being the
    // default, leaves no word.
    EXPECT_EQ(wave_text({"0.0 -0", "0.25 0.5 ease-in", "0.75 -2.5 ease-out", "1 1e10 ease"}),
              "0 0\n0.25 0.5 ease-in\n0.75 -2.5 ease-out\n1 10000000000\n");
    EXPECT_EQ(wave_text({}), "");
}

TEST(SmallKindWriters, Tunings) {
    // Ratios are divided by the first: 9/8 5/4 3/2 gives 1, 1.25 / 1.125 = 1.1111112 and 1.5 /
    // 1.125 = 1.3333334. With period 3, equal 13 still steps by 2^(1/13) = 1.054766, so the short
    // form is not used and the ratios are listed.
    const std::pair<Lines, const char*> cases[] = {
        {{"equal 12"}, "equal 12\n"},
        {{"9/8 5/4 3/2"}, "1 1.1111112 1.3333334\n"},
        {{"equal 13", "period 3"},
         "period 3\n1 1.054766 1.1125314 1.1734605 1.2377263 1.3055117 1.3770095 1.4524229 "
         "1.5319663 1.6158662 1.7043608 1.797702 1.896155\n"},
        {{}, "1\n"},
        {{"equal 1"}, "1\n"},
        {{"1 2 3", "period 4"}, "period 4\n1 2 3\n"},
        {{"equal 4096"}, "equal 4096\n"},
        // A list of ratios that happens to divide the octave equally is written as such.
        {{"1 1.4142135"}, "equal 2\n"},
    };
    for (const auto& [lines, text] : cases)
        EXPECT_EQ(tuning_text(lines), text) << (lines.empty() ? "" : lines[0]);
}

TEST(SmallKindWriters, LargeEqualDivisionsStayRatioLines) {
    // 4096 steps still get the short form in the table above; 5000 are listed one by one, and the
    // count must survive reading.
    Tuning fine = Tuning::equal(5000);
    std::string text;
    serialize::serialize_tuning(fine, text);
    ASSERT_FALSE(text.starts_with("equal"));
    const auto parsed = format::parse_tuning(split_lines(text));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(parsed->ratios.size(), 5000u);
}

TEST(SmallKindWriters, Subtitles) {
    EXPECT_EQ(subtitle_text({"8 world", "0 hello"}), "0 hello\n8 world\n");
    EXPECT_EQ(subtitle_text({"4"}), "4\n");
    // Lines are ordered by time, and the double space inside a text is kept.
    EXPECT_EQ(subtitle_text({"2.5 a  b", "-0 zero"}), "0 zero\n2.5 a  b\n");
}

TEST(SmallKindWriters, SnapshotsInNameOrderWithPlainNumbers) {
    // A repeated name keeps its last value. Names go in byte order, so C comes before a, and -0
    // keeps its sign here, unlike in waves.
    EXPECT_EQ(snapshot_text({"drums 0.5", "bass 1", "drums 0.25"}), "bass 1\ndrums 0.25\n");
    EXPECT_EQ(snapshot_text({"b 1e10", "a -0", "C 0.1"}), "C 0.1\na -0\nb 10000000000\n");
}

TEST(SmallKindWriters, ReverbPresetsAlwaysWriteFourLines) {
    EXPECT_EQ(reverb_text({}), "room_size 0.5\ndecay 0.7\nmix 0.4\npredelay 0.01\n");
    // Mix is held to at most 1 and predelay to at least 0. As round_trip also compares the models,
    // the limits must already apply on reading.
    EXPECT_EQ(reverb_text({"mix 2", "predelay -1", "decay 0.125"}),
              "room_size 0.5\ndecay 0.125\nmix 1\npredelay 0\n");
    EXPECT_EQ(reverb_text({"predelay 1e10"}),
              "room_size 0.5\ndecay 0.7\nmix 0.4\npredelay 10000000000\n");
}

TEST(SmallKindWriters, NotANumberIsWrittenAndReadBack) {
    std::string text;
    serialize::serialize_tuning(Tuning{{1, 1.5f}, std::nanf("")}, text);
    EXPECT_EQ(text, "period NaN\n1 1.5\n");
    const auto tuning = format::parse_tuning(split_lines(text));
    ASSERT_TRUE(tuning.has_value());
    EXPECT_TRUE(std::isnan(tuning->period));

    text.clear();
    serialize::serialize_snapshot(Snapshot{{{"x", std::nanf("")}}}, text);
    EXPECT_EQ(text, "x NaN\n");
    EXPECT_TRUE(std::isnan(format::parse_snapshot(split_lines(text))->values.at("x")));
}

}  // namespace
