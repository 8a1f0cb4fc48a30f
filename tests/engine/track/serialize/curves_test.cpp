/*
 * Holds the reader's curve words against the writer's: a word is parsed to two ease flags, those
 * flags are turned back into a suffix, and the same suffixes then show up in a written list of
 * points.
 */
#include "engine/track/format/curves.hpp"

#include <gtest/gtest.h>

#include "engine/track/serialize/curves.hpp"

namespace {

TEST(CurveWords, ParseAndWriteAgree) {
    struct Case {
        const char* word;
        bool in, out;
        const char* suffix;
    };
    const Case cases[] = {
        {"linear", false, false, " linear"},
        {"ease-in", true, false, " ease-in"},
        {"ease-out", false, true, " ease-out"},
        {"ease", true, true, ""},
    };
    for (const Case& c : cases) {
        const auto shape = track::format::parse_curve(c.word, 1);
        ASSERT_TRUE(shape.has_value()) << c.word;
        EXPECT_EQ(shape->ease_in, c.in);
        EXPECT_EQ(shape->ease_out, c.out);
        EXPECT_EQ(track::serialize::curve_suffix(c.in, c.out), c.suffix);
    }
    // Words are case-sensitive, and the second argument comes back as the line number in the
    // message.
    EXPECT_EQ(track::format::parse_curve("Ease", 7).error().message(),
              "line 7: unknown curve 'Ease' (expected linear, ease-in, ease-out or ease)");
}

TEST(CurveWords, TokenIsConsumedOnlyWhenItIsACurveWord) {
    track::format::Tokens tokens("ease-out volume 0.5");
    const auto shape = track::format::curve_token(tokens);
    ASSERT_TRUE(shape.has_value());
    EXPECT_TRUE(shape->ease_out);
    // The stream now stands at volume, which is no curve word, so it has to stay there for next().
    EXPECT_FALSE(track::format::curve_token(tokens).has_value());
    EXPECT_EQ(tokens.next(), "volume");
}

TEST(CurvePoints, Format) {
    // Both flags set give no word, and -0 loses its sign.
    const std::vector<song::WavePoint> points = {
        {0, 0, true, true}, {0.5f, 3, true, false}, {1, -0.0f, false, false}};
    EXPECT_EQ(track::serialize::format_curve_points(points), "0 0, 0.5 3 ease-in, 1 0 linear");
    EXPECT_EQ(track::serialize::format_curve_points({}), "");
}

}  // namespace
