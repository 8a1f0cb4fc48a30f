/*
 * Checks how a Voice is built from a name or a gender number and how its fields are limited. Each
 * test walks a table of inputs paired with expected voices. The male and female presets link the
 * tests, since they are also the two ends of the gender range.
 */
#include "vocalizer/voice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vocalizer::Voice;

// Compares within a few units in the last place, because an interpolated value such as 1.085 need
// not have the same bits as its literal.
void expect_voice(const Voice& actual, const Voice& expected, const char* what) {
    EXPECT_FLOAT_EQ(actual.formant_scale, expected.formant_scale) << what;
    EXPECT_FLOAT_EQ(actual.softness, expected.softness) << what;
    EXPECT_FLOAT_EQ(actual.breathiness, expected.breathiness) << what;
    EXPECT_FLOAT_EQ(actual.vibrato, expected.vibrato) << what;
}

TEST(Voice, PresetsByNameTrimmedAndAsciiLowerCased) {
    const std::pair<const char*, Voice> cases[] = {
        {"male", {1.0f, 0.32f, 0.11f, 0.28f}},    {"female", {1.17f, 0.40f, 0.16f, 0.42f}},
        {"child", {1.35f, 0.44f, 0.20f, 0.50f}},  {"robot", {1.0f, 0.05f, 0.0f, 0.0f}},
        {"ghost", {0.92f, 0.70f, 0.65f, 0.90f}},  {"  Child ", {1.35f, 0.44f, 0.20f, 0.50f}},
        {"FEMALE", {1.17f, 0.40f, 0.16f, 0.42f}}, {"\tGhOsT\n", {0.92f, 0.70f, 0.65f, 0.90f}},
    };
    for (const auto& [name, expected] : cases) {
        auto voice = Voice::from_str(name);
        ASSERT_TRUE(voice) << name;
        expect_voice(*voice, expected, name);
    }
    expect_voice(Voice::male(), {1.0f, 0.32f, 0.11f, 0.28f}, "default");
}

TEST(Voice, UnknownNamesFailNamingTheTrimmedName) {
    const std::pair<const char*, const char*> cases[] = {
        {"tenor", "tenor"}, {" tenor ", "tenor"}, {"", ""}, {"males", "males"}, {"MÄLE", "MÄLE"}};
    for (const auto& [name, named] : cases) {
        auto voice = Voice::from_str(name);
        ASSERT_FALSE(voice) << name;
        // The message quotes the name trimmed but with its case kept, so "MÄLE" comes back
        // unchanged. "males" fails too: starting with a known name is not enough.
        EXPECT_EQ(voice.error().message(),
                  std::string("unknown voice '") + named + "' (male, female, child, robot, ghost)");
    }
}

// Each field moves linearly from male to female: at 0.5 the formant scale is 1 + 0.5 * 0.17 =
// 1.085. Numbers outside 0 to 1 stop at the nearer end, and NaN gives male.
TEST(Voice, FromGenderRunsFromMaleToFemaleClamped) {
    const std::pair<float, Voice> cases[] = {
        {0.0f, {1.0f, 0.32f, 0.11f, 0.28f}},
        {0.5f, {1.085f, 0.36f, 0.135f, 0.35f}},
        {0.25f, {1.0425f, 0.34f, 0.1225f, 0.315f}},
        {1.0f, {1.17f, 0.40f, 0.16f, 0.42f}},
        {-3.0f, {1.0f, 0.32f, 0.11f, 0.28f}},
        {7.0f, {1.17f, 0.40f, 0.16f, 0.42f}},
        {std::numeric_limits<float>::quiet_NaN(), {1.0f, 0.32f, 0.11f, 0.28f}},
    };
    for (const auto& [g, expected] : cases) expect_voice(Voice::from_gender(g), expected, "gender");
}

TEST(Voice, ClampedKeepsEveryFieldWithinItsLimits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<Voice, Voice> cases[] = {
        {{1.2f, 0.5f, 0.3f, 0.7f}, {1.2f, 0.5f, 0.3f, 0.7f}},
        {{0.1f, -1.0f, -0.5f, -2.0f}, {0.25f, 0.0f, 0.0f, 0.0f}},
        {{9.0f, 1.5f, 2.0f, 3.0f}, {4.0f, 1.0f, 1.0f, 1.0f}},
        {{0.25f, 0.0f, 1.0f, 1.0f}, {0.25f, 0.0f, 1.0f, 1.0f}},
        {{4.0f, 1.0f, 0.0f, 0.0f}, {4.0f, 1.0f, 0.0f, 0.0f}},
        {{nan, nan, nan, nan}, {0.25f, 0.0f, 0.0f, 0.0f}},
    };
    // Exact equality works here because a limit or an untouched value needs no arithmetic. A NaN
    // field takes its lower limit.
    for (const auto& [voice, expected] : cases) EXPECT_EQ(voice.clamped(), expected);
}

}  // namespace
