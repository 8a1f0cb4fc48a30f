/*
 * Checks the dressed style, first as plain data for both themes and then as installed in an ImGui
 * context. Dressing builds a dark and a light theme, keeps both with the context and installs the
 * one that matches what the context is showing. Later switches choose between the kept pair, and
 * dressing again replaces it. The tests that use a context create and destroy their own.
 */
#include "workbench/dress.hpp"

#include <gtest/gtest.h>

#include "tests/workbench/print.hpp"

namespace workbench::accent {
namespace {

// Warm means that the channels fall from red to blue, as in (40, 39, 38). A lower strength narrows
// that gap.
TEST(DressedStyle, WarmsTheFillsOfBothThemes) {
    const Style dark = dressed_style(false, 1.0f);
    const Style light = dressed_style(true, 1.0f);
    EXPECT_EQ(dark.visuals.panel_fill, (Rgba8{40, 39, 38, 255}));
    EXPECT_EQ(dark.visuals.extreme_bg, (Rgba8{23, 22, 21, 255}));
    EXPECT_EQ(dark.visuals.inactive.bg_fill, (Rgba8{73, 71, 70, 255}));
    EXPECT_EQ(light.visuals.panel_fill, (Rgba8{243, 238, 234, 255}));
    EXPECT_EQ(light.visuals.extreme_bg, (Rgba8{250, 245, 241, 255}));
    // Strength 0 warms less (saturation 0.03).
    EXPECT_EQ(dressed_style(false, 0.0f).visuals.panel_fill, (Rgba8{40, 39, 39, 255}));
    // A negative strength is treated as 0.
    EXPECT_EQ(dressed_style(false, -5.0f).visuals.panel_fill,
              dressed_style(false, 0.0f).visuals.panel_fill);
}

// These sizes do not depend on the theme, so both must give the same numbers. 10.8 and 0.12 have
// no exact binary form and are compared with a tolerance, the rest exactly.
TEST(DressedStyle, SetsTheFixedSettings) {
    for (bool light : {false, true}) {
        const Style s = dressed_style(light, 1.0f);
        for (const WidgetVisuals* w : {&s.visuals.noninteractive, &s.visuals.inactive,
                                       &s.visuals.hovered, &s.visuals.pressed, &s.visuals.open})
            EXPECT_EQ(w->corner_radius, 6.0f);
        EXPECT_EQ(s.visuals.window_corner_radius, 7.0f);
        EXPECT_EQ(s.visuals.menu_corner_radius, 6.0f);
        EXPECT_EQ(s.visuals.window_shadow.blur, 8.0f);
        EXPECT_EQ(s.visuals.popup_shadow.offset.y, 2.0f);
        EXPECT_EQ(s.visuals.popup_shadow.colour, (Rgba8{0, 0, 0, 48}));
        EXPECT_EQ(s.text.heading, 18.0f);
        EXPECT_EQ(s.text.body, 14.0f);
        EXPECT_EQ(s.text.small, 11.5f);
        EXPECT_EQ(s.text.monospace, 13.0f);
        EXPECT_EQ(s.spacing.item_spacing.x, 8.0f);
        EXPECT_EQ(s.spacing.item_spacing.y, 4.0f);
        EXPECT_EQ(s.spacing.button_padding.x, 7.0f);
        EXPECT_EQ(s.spacing.button_padding.y, 3.0f);
        EXPECT_EQ(s.spacing.interaction_height, 24.0f);
        EXPECT_EQ(s.spacing.window_margin, 10.0f);
        EXPECT_EQ(s.spacing.indent, 18.0f);
        EXPECT_EQ(s.spacing.icon_width, 18.0f);
        EXPECT_FLOAT_EQ(s.spacing.icon_width_inner, 10.8f);
        EXPECT_FLOAT_EQ(s.animation_time, 0.12f);
    }
}

TEST(DressedStyle, RaisesTextOnlyInTheDarkTheme) {
    // ImGui's dark text is white already and stays so; the light theme's black is untouched.
    EXPECT_EQ(dressed_style(false, 1.0f).visuals.inactive.text, grey(255));
    EXPECT_EQ(dressed_style(true, 1.0f).visuals.inactive.text, (Rgba8{0, 0, 0, 255}));
}

// A new ImGui context starts with ImGui's dark colours, so the first call installs the dark theme.
// The light one is still built and returned.
TEST(Dress, InstallsTheThemeMatchingTheContextAndReturnsBoth) {
    ImGuiContext* context = ImGui::CreateContext();
    const DressedThemes themes = dress(context, 1.0f);
    // GetStyle reads the current context, so the right one has to be current before the reference
    // is taken.
    ImGui::SetCurrentContext(context);
    const ImGuiStyle& installed = ImGui::GetStyle();
    EXPECT_EQ(from_imvec4(installed.Colors[ImGuiCol_WindowBg]),
              themes.dark_model.visuals.panel_fill);
    EXPECT_EQ(installed.FrameRounding, 6.0f);
    EXPECT_EQ(installed.WindowRounding, 7.0f);
    EXPECT_EQ(installed.PopupRounding, 6.0f);
    EXPECT_EQ(installed.ItemSpacing.x, 8.0f);
    EXPECT_EQ(installed.FramePadding.x, 7.0f);
    EXPECT_EQ(installed.WindowPadding.y, 10.0f);
    EXPECT_EQ(installed.IndentSpacing, 18.0f);
    EXPECT_FALSE(is_light(themes.dark));
    EXPECT_TRUE(is_light(themes.light));
    // The text field background comes from extreme_bg, not from the panel fill.
    EXPECT_EQ(from_imvec4(themes.light.Colors[ImGuiCol_FrameBg]),
              themes.light_model.visuals.extreme_bg);

    // A context showing the light theme gets the light one.
    ImGui::StyleColorsLight();
    dress(context, 1.0f);
    EXPECT_TRUE(is_light(ImGui::GetStyle()));
    // The style belongs to the context, so the reference taken above must not be used after this.
    ImGui::DestroyContext(context);
}

// Follows one context through its states in order: undressed, dressed, switched to light and back,
// then dressed again while light. Each step relies on the theme that the previous one left
// showing.
TEST(Dress, KeepsBothThemesInTheContextAndShowsEitherOnRequest) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiStyle& style = ImGui::GetStyle();
    // Before dressing: ImGui's own style, nothing to switch to, ImGui's frame height.
    EXPECT_EQ(dressed(context), nullptr);
    // Kept to show that asking for a theme before dressing not only returns false but also leaves
    // the colours alone.
    const Rgba8 undressed = from_imvec4(style.Colors[ImGuiCol_WindowBg]);
    EXPECT_FALSE(show_theme(context, true));
    EXPECT_EQ(from_imvec4(style.Colors[ImGuiCol_WindowBg]), undressed);
    EXPECT_FLOAT_EQ(interaction_height(), ImGui::GetFontSize() + 2 * style.FramePadding.y);

    style.AntiAliasedLinesUseTex = false;  // set by the window for its renderer
    dress(context, 1.0f);
    ASSERT_NE(dressed(context), nullptr);
    const Rgba8 dark_fill{40, 39, 38, 255}, light_fill{243, 238, 234, 255};
    EXPECT_EQ(dressed(context)->dark_model.visuals.panel_fill, dark_fill);
    EXPECT_EQ(dressed(context)->light_model.visuals.panel_fill, light_fill);
    EXPECT_EQ(from_imvec4(style.Colors[ImGuiCol_WindowBg]), dark_fill);
    // Once dressed, the height is the fixed 24 of the spacing settings instead of the font size
    // plus padding.
    EXPECT_EQ(interaction_height(), 24.0f);

    EXPECT_TRUE(show_theme(context, true));
    EXPECT_EQ(from_imvec4(style.Colors[ImGuiCol_WindowBg]), light_fill);
    EXPECT_EQ(from_imvec4(style.Colors[ImGuiCol_FrameBg]), (Rgba8{250, 245, 241, 255}));
    EXPECT_EQ(style.FrameRounding, 6.0f);
    EXPECT_EQ(style.ItemSpacing.x, 8.0f);
    // ImGui's default for this flag is true, so a switch that replaced it along with the theme
    // would fail here.
    EXPECT_FALSE(style.AntiAliasedLinesUseTex);
    EXPECT_EQ(shown_style(context).visuals.panel_fill, light_fill);
    EXPECT_EQ(interaction_height(), 24.0f);
    EXPECT_TRUE(show_theme(context, false));
    EXPECT_EQ(from_imvec4(style.Colors[ImGuiCol_WindowBg]), dark_fill);

    // Dressing again replaces the kept themes and keeps showing the theme shown.
    show_theme(context, true);
    dress(context, 0.0f);
    EXPECT_EQ(dressed(context)->dark_model.visuals.panel_fill, (Rgba8{40, 39, 39, 255}));
    EXPECT_TRUE(is_light(style));
    // At strength 0 the light fill differs from the earlier one, which proves that the new light
    // theme was installed and not just stored.
    EXPECT_NE(from_imvec4(style.Colors[ImGuiCol_WindowBg]), light_fill);

    // Each context keeps its own.
    ImGuiContext* other = ImGui::CreateContext();
    EXPECT_EQ(dressed(other), nullptr);
    // Dressed at strength 1 while the first context is at 0. The dark fills then differ by one
    // level of blue, 38 against 39, which is enough to show that neither context overwrote the
    // other's themes.
    dress(other, 1.0f);
    EXPECT_EQ(dressed(other)->dark_model.visuals.panel_fill, dark_fill);
    EXPECT_EQ(dressed(context)->dark_model.visuals.panel_fill, (Rgba8{40, 39, 39, 255}));
    ImGui::DestroyContext(other);
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace workbench::accent
