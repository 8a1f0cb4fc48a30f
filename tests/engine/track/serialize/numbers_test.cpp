/*
 * Pins the two decimal spellings of a float, which differ in the table only for -0, and checks
 * that both read back to the value they came from.
 */
#include "engine/track/serialize/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/track/format/scalars.hpp"

namespace {

using track::serialize::plain_float;
using track::serialize::trim_float;

TEST(NumberForms, PlainAndTrimmed) {
    struct Case {
        float value;
        const char* plain;
        const char* trimmed;
    };
    const Case cases[] = {
        {1.0f, "1", "1"},
        {2.0f, "2", "2"},
        {0.5f, "0.5", "0.5"},
        {-0.0f, "-0", "0"},
        {0.1f, "0.1", "0.1"},
        {1.0594631f, "1.0594631", "1.0594631"},
        {1e-7f, "0.0000001", "0.0000001"},
        {1e10f, "10000000000", "10000000000"},
        {INFINITY, "inf", "inf"},
        {-INFINITY, "-inf", "-inf"},
        {-3.0f, "-3", "-3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plain_float(c.value), c.plain) << c.value;
        EXPECT_EQ(trim_float(c.value), c.trimmed) << c.value;
    }
    EXPECT_EQ(plain_float(std::numeric_limits<float>::quiet_NaN()), "NaN");
}

// Whatever the writer produces must read back to the very same float.
TEST(NumberForms, RoundTripThroughTheReader) {
    // The list reaches from the smallest subnormal, 1e-45f, to the largest finite float, and
    // includes 2^24, beyond which not all whole numbers fit a float.
    const float values[] = {0.1f,   1e-38f,     1e-45f,      3.4028235e38f, 1e20f,
                            -1e20f, 123456.78f, 0.33333334f, 9.2233720e18f, 16777216.0f};
    for (float v : values) {
        for (const std::string& text : {plain_float(v), trim_float(v)}) {
            const auto back = track::format::read_number(text);
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_EQ(*back, v) << text;
            // An exponent could read back equally well, so its absence needs a check of its own:
            // 1e20f has to appear with all its digits.
            EXPECT_EQ(text.find('e'), std::string::npos) << text;
        }
    }
}

}  // namespace
