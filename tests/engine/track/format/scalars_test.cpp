/*
 * Pins down the low-level readers that turn tokens into floats, whole numbers, bools and ratios,
 * and the splitters that cut a line into directives. The read functions are checked for acceptance
 * or rejection alone, while the parse functions are also checked for the message they build from
 * the line number, the label and the quoted token.
 */
#include "engine/track/format/scalars.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "engine/track/format/directives.hpp"

namespace {

using namespace track::format;

TEST(ReadNumber, AcceptsWhatAStandardConversionAccepts) {
    struct Case {
        const char* token;
        float value;
    };
    // Values out of float range are accepted, not rejected: 1e50 becomes infinity and 1e-50
    // becomes zero. 16777217 is 2^24 + 1, halfway between two floats, and rounds to the even
    // neighbour 16777216.
    const Case cases[] = {
        {"1", 1.0f},        {"+1.5", 1.5f},           {"-0.25", -0.25f}, {"1.", 1.0f},
        {".5", 0.5f},       {"1e3", 1000.0f},         {"2E-1", 0.2f},    {"1e+2", 100.0f},
        {"inf", INFINITY},  {"-Infinity", -INFINITY}, {"INF", INFINITY}, {"0.1", 0.1f},
        {"1e50", INFINITY}, {"-1e50", -INFINITY},     {"1e-50", 0.0f},   {"16777217", 16777216.0f},
    };
    for (const Case& c : cases) {
        const auto v = read_number(c.token);
        ASSERT_TRUE(v.has_value()) << c.token;
        // Comparing bits demands the exact rounding and would also tell 0 from -0, which == does
        // not.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*v), std::bit_cast<std::uint32_t>(c.value))
            << c.token;
    }
    EXPECT_TRUE(std::isnan(*read_number("NaN")));
    EXPECT_TRUE(std::signbit(*read_number("-0")));
}

TEST(ReadNumber, RejectsEverythingElse) {
    // The token must match as a whole, with no surrounding spaces, hex, separators or second sign.
    // The last one is a non-ASCII digit.
    for (const char* token : {"", "+", "-", ".", "e5", "1e", "1e+", " 1", "1 ", "0x10", "1_000",
                              "1,5", "--1", "+-1", "nan(1)", "infinit", "1.2.3", "١"})
        EXPECT_FALSE(read_number(token).has_value()) << token;
}

TEST(ReadWhole, OptionalPlusAndWidth) {
    EXPECT_EQ(read_whole_u32("+7"), 7u);
    EXPECT_EQ(read_whole_u32("4294967295"), 4294967295u);
    // 4294967296 is one past the largest 32-bit value and must fail instead of wrapping to 0.
    for (const char* token : {"", "+", "-7", "4294967296", "1.0", " 1", "++1"})
        EXPECT_FALSE(read_whole_u32(token).has_value()) << token;
}

TEST(ScalarParsers, Messages) {
    EXPECT_EQ(parse_float("x", 3, "volume").error().message(),
              "line 3: invalid number for volume: 'x'");
    Tokens none("");
    EXPECT_EQ(parse_next_float(none, 2, "loop").error().message(), "line 2: loop needs a value");
    EXPECT_EQ(parse_bool("True", 1, "mute").error().message(),
              "line 1: invalid bool for mute: 'True'");
    EXPECT_EQ(parse_positive("0", 4, "beats_per_bar").error().message(),
              "line 4: invalid positive integer for beats_per_bar: '0'");
    // With a slash the message says which side failed; a token without one is reported under the
    // plain label ratio.
    EXPECT_EQ(parse_ratio("3/0", 5).error().message(), "line 5: ratio has zero denominator");
    EXPECT_EQ(parse_ratio("x/2", 5).error().message(),
              "line 5: invalid number for ratio numerator: 'x'");
    EXPECT_EQ(parse_ratio("3/y", 5).error().message(),
              "line 5: invalid number for ratio denominator: 'y'");
    EXPECT_EQ(parse_ratio("z", 5).error().message(), "line 5: invalid number for ratio: 'z'");
}

TEST(ScalarParsers, Values) {
    for (const char* t : {"1", "on", "yes", "true"}) EXPECT_TRUE(*parse_bool(t, 1, "b"));
    for (const char* t : {"0", "off", "no", "false", ""}) EXPECT_FALSE(*parse_bool(t, 1, "b"));
    EXPECT_EQ(*parse_positive("+12", 1, "n"), 12u);
    EXPECT_EQ(*parse_ratio("3/2", 1), 1.5f);
    EXPECT_EQ(*parse_ratio("1.25", 1), 1.25f);
}

TEST(SplitDirectives, StartsAtAnAtFollowedByALetter) {
    using V = std::vector<std::string_view>;
    // Text before the first directive is dropped, and no space is needed before an @. An @
    // followed by a space or digit stays in the current directive's text, so "@ 2 @3" belongs to
    // volume.
    EXPECT_EQ(split_directives("@volume 0.5 @pan -1"), (V{"volume 0.5", "pan -1"}));
    EXPECT_EQ(split_directives("lead @volume 1"), (V{"volume 1"}));
    EXPECT_EQ(split_directives("@volume 1 @ 2 @3"), (V{"volume 1 @ 2 @3"}));
    EXPECT_EQ(split_directives("@a@b"), (V{"a", "b"}));
    EXPECT_EQ(split_directives("@"), V{});
    const auto head = split_head("effect  lowpass 300 ");
    EXPECT_EQ(head.name, "effect");
    EXPECT_EQ(head.rest, "lowpass 300");
}

}  // namespace
