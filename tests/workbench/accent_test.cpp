/*
 * Checks the colour arithmetic behind the accents, from the basic parts up to the finished
 * colours. Contrast, the HSV conversion, the warm base and the saturation search are tested first,
 * then the four colours that a kind, a strength and a theme give. Those are compared with a fixed
 * table, then held to contrast targets and to the rules for strength. All the functions are called
 * as plain calculations, so no ImGui context is needed.
 */
#include "workbench/accent.hpp"

#include <gtest/gtest.h>

#include "tests/workbench/print.hpp"

namespace workbench::accent {
namespace {

// The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so white on black gives
// 1.05 / 0.05 = 21 and equal colours give 1. Swapping the arguments must not change the result.
TEST(Contrast, FollowsWcag2) {
    EXPECT_DOUBLE_EQ(contrast({0, 0, 0, 255}, {255, 255, 255, 255}), 21.0);
    EXPECT_DOUBLE_EQ(contrast(grey(120), grey(120)), 1.0);
    EXPECT_DOUBLE_EQ(contrast(grey(18), grey(250)), contrast(grey(250), grey(18)));
    EXPECT_NEAR(contrast(grey(18), grey(250)), 17.948, 0.001);
    // Alpha does not count.
    EXPECT_DOUBLE_EQ(contrast({0, 0, 0, 0}, {255, 255, 255, 10}), 21.0);
}

TEST(GammaHsv, RoundTripsAndComputesOnLinearChannels) {
    // The samples include black, where hue and saturation are undefined, and alphas of 128 and 0,
    // which must come through the conversion unchanged.
    for (Rgba8 c : {Rgba8{0, 0, 0, 255}, Rgba8{27, 27, 27, 255}, Rgba8{200, 100, 50, 128},
                    Rgba8{255, 255, 255, 0}})
        EXPECT_EQ(to_rgba8(to_hsva(c)), c);
    // The value is the sRGB-encoded maximum of the linear channels: grey keeps its level.
    EXPECT_NEAR(to_hsva(grey(27)).v, 27.0f / 255.0f, 1e-5f);
    // Half the linear saturation of pure red is not a gamma-space half.
    EXPECT_EQ(hued(0.0f, 0.5f, 1.0f), (Rgba8{255, 188, 188, 255}));
}

// Warming also shifts the level: the dark panel goes up from 27 to 40 and the light one down from
// 248 to 243. Red stays the highest channel in both results.
TEST(WarmBase, IsThePanelGreyWarmedAndRounded) {
    EXPECT_EQ(default_panel_fill(false), grey(27));
    EXPECT_EQ(default_panel_fill(true), grey(248));
    EXPECT_EQ(warm_base(false), (Rgba8{40, 39, 39, 255}));
    EXPECT_EQ(warm_base(true), (Rgba8{243, 241, 240, 255}));
}

// 0.95 is returned when no reduction is made, and 0.2 is where the search stops. A target of 21 is
// the ratio of pure black to pure white, so the search runs out, and a caller cannot take the
// returned saturation as proof that the target was met.
TEST(SaturationFor, SearchesDownInTheDarkThemeOnly) {
    EXPECT_FLOAT_EQ(saturation_for(0.6f, 0.88f, false, 4.5), 0.95f);
    EXPECT_FLOAT_EQ(saturation_for(0.6f, 0.2f, true, 4.5), 0.95f);
    // No saturation reaches an impossible target: the floor value.
    EXPECT_FLOAT_EQ(saturation_for(0.6f, 0.88f, false, 21.0), 0.2f);
}

// One row of input and the four colours expected from it. The text on the fill is grey 18 in the
// dark rows and grey 250 in the light ones.
struct ColourCase {
    AccentKind kind;
    float strength;
    bool light;
    Rgba8 accent, tinted, filled, on_filled;
};

// Computed independently from the formulas, one row per kind at both ends of the strength range.
const ColourCase colour_cases[] = {
    {AccentKind::Blue,
     0,
     false,
     {161, 190, 224, 255},
     {35, 37, 40, 255},
     {147, 178, 214, 255},
     grey(18)},
    {AccentKind::Blue,
     1,
     false,
     {54, 154, 224, 255},
     {30, 34, 40, 255},
     {51, 147, 214, 255},
     grey(18)},
    // The blue channel of this fill is exactly 229.5 (value 0.9): it rounds up.
    {AccentKind::Violet,
     1,
     false,
     {202, 101, 224, 255},
     {38, 30, 40, 255},
     {202, 56, 230, 255},
     grey(18)},
    {AccentKind::Green,
     1,
     false,
     {54, 224, 108, 255},
     {30, 40, 32, 255},
     {51, 214, 103, 255},
     grey(18)},
    {AccentKind::Amber,
     0,
     false,
     {224, 206, 161, 255},
     {40, 38, 35, 255},
     {214, 195, 147, 255},
     grey(18)},
    {AccentKind::Teal,
     1,
     false,
     {54, 224, 206, 255},
     {30, 40, 38, 255},
     {51, 214, 197, 255},
     grey(18)},
    {AccentKind::Neutral, 1, false, grey(185), {40, 39, 39, 255}, grey(180), grey(18)},
    {AccentKind::Blue,
     0,
     true,
     {94, 111, 133, 255},
     {236, 239, 243, 255},
     {75, 92, 112, 255},
     grey(250)},
    {AccentKind::Blue,
     1,
     true,
     {35, 107, 158, 255},
     {231, 236, 243, 255},
     {22, 75, 112, 255},
     grey(250)},
    {AccentKind::Violet,
     1,
     true,
     {139, 35, 158, 255},
     {240, 231, 243, 255},
     {98, 22, 112, 255},
     grey(250)},
    {AccentKind::Green,
     0,
     true,
     {82, 117, 89, 255},
     {236, 243, 238, 255},
     {75, 112, 82, 255},
     grey(250)},
    {AccentKind::Amber,
     1,
     true,
     {128, 106, 27, 255},
     {243, 239, 231, 255},
     {112, 93, 22, 255},
     grey(250)},
    {AccentKind::Teal,
     1,
     true,
     {25, 122, 112, 255},
     {231, 243, 241, 255},
     {22, 112, 103, 255},
     grey(250)},
    {AccentKind::Neutral, 0, true, grey(85), {243, 241, 240, 255}, grey(115), grey(250)},
};

// Channels are compared exactly, so a formula or rounding change of a single level fails. The two
// dark blue rows show what strength does: the accent goes from (161, 190, 224) to (54, 154, 224),
// more saturated with the same highest channel.
TEST(AccentColours, MatchIndependentlyComputedValues) {
    for (const ColourCase& c : colour_cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " strength " << c.strength
                                        << (c.light ? " light" : " dark"));
        EXPECT_EQ(accent(c.kind, c.strength, c.light), c.accent);
        EXPECT_EQ(tinted(c.kind, c.strength, c.light), c.tinted);
        EXPECT_EQ(filled(c.kind, c.strength, c.light), c.filled);
        EXPECT_EQ(on_filled(c.kind, c.strength, c.light), c.on_filled);
    }
}

// 4.5 is the WCAG AA minimum for normal text. It is required of the accent against the warm base
// and of the text against its own fill, at full strength. Kinds are reached by number, so
// renumbering the enumeration changes which ones are covered.
TEST(AccentColours, MeetTheirContrastTargets) {
    for (bool light : {false, true})
        for (int k = 0; k < 5; ++k) {
            const auto kind = static_cast<AccentKind>(k);
            EXPECT_GE(contrast(accent(kind, 1, light), warm_base(light)), 4.5);
            EXPECT_GE(contrast(filled(kind, 1, light), on_filled(kind, 1, light)), 4.5);
        }
}

// Out-of-range strengths must give the same colour as the nearer end of 0 to 1. The loop runs one
// kind further than the contrast test above.
TEST(AccentColours, ClampStrengthAndIgnoreItForNeutral) {
    for (bool light : {false, true})
        for (int k = 0; k <= 5; ++k) {
            const auto kind = static_cast<AccentKind>(k);
            EXPECT_EQ(accent(kind, -3, light), accent(kind, 0, light));
            EXPECT_EQ(accent(kind, 7, light), accent(kind, 1, light));
            EXPECT_EQ(tinted(kind, -1, light), tinted(kind, 0, light));
            EXPECT_EQ(filled(kind, 2, light), filled(kind, 1, light));
        }
    // For Neutral, strengths within the range must make no difference either, and its tint is the
    // warm base itself.
    EXPECT_EQ(filled(AccentKind::Neutral, 0.3f, false), filled(AccentKind::Neutral, 0.9f, false));
    EXPECT_EQ(tinted(AccentKind::Neutral, 0.3f, true), warm_base(true));
    EXPECT_EQ(tinted(AccentKind::Neutral, 1.0f, false), warm_base(false));
}

}  // namespace
}  // namespace workbench::accent
