/*
 * Checks how an accent is applied to an area of the window: first the colour mixing, then the
 * restyled visuals as plain data, then the live ImGui style. Applying paints the area's background
 * and changes the style until the returned object goes out of scope, so the frame tests look at
 * the style before, during and after that scope. One table of colours supplies the expected values
 * for both the data and the live style. The last test follows the selection colours into the file
 * tabs.
 */
#include "workbench/apply.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "tests/workbench/frames.hpp"
#include "tests/workbench/print.hpp"
#include "workbench/file_tabs.hpp"

namespace workbench::accent {
namespace {

// Each channel is from + fraction * (to - from): 200 towards 10 by 0.36 is 200 - 68.4 = 131.6,
// which becomes 132, while 78.4 becomes 78. Fractions 0 and 1 must return the two ends exactly.
TEST(Mix, MovesEveryChannelAndAlphaByTheFractionRoundedToNearest) {
    const struct {
        Rgba8 from, to;
        double fraction;
        Rgba8 mixed;
    } cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 255}, 0.26, {66, 66, 66, 66}},         // 66.3
        {{200, 10, 100, 255}, {10, 200, 100, 0}, 0.36, {132, 78, 100, 163}},  // 131.6, 78.4, 163.2
        {{30, 34, 40, 255}, {51, 147, 214, 255}, 0.14, {33, 50, 64, 255}},    // 32.94, 49.82, 64.36
        {{30, 34, 40, 255}, {51, 147, 214, 255}, 0.0, {30, 34, 40, 255}},
        {{30, 34, 40, 255}, {51, 147, 214, 255}, 1.0, {51, 147, 214, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mix(c.from, c.to, c.fraction), c.mixed) << "fraction " << c.fraction;
}

// One area kind with the colours worked out by hand: accent c, tint t, fill f, text on the fill
// o, and t mixed towards f by 0.14, 0.26 and 0.36.
struct AppliedCase {
    AccentKind kind;
    float strength;
    bool light;
    // The inactive state uses m14, hovered and open share m26, and pressed uses m36.
    Rgba8 c, t, f, o, m14, m26, m36;
};

// The frame tests below pick rows 0 and 2 by index and draw them as dark areas, so keep dark rows
// in those places. In the Neutral row the mix by 0.26 gives 76.4 and 75.66, which both round to
// 76, so the warm tint (40, 39, 39) ends as a plain grey.
const AppliedCase applied_cases[] = {
    {AccentKind::Blue,
     1,
     false,
     {54, 154, 224, 255},
     {30, 34, 40, 255},
     {51, 147, 214, 255},
     grey(18),
     {33, 50, 64, 255},
     {35, 63, 85, 255},
     {38, 75, 103, 255}},
    {AccentKind::Amber,
     0,
     false,
     {224, 206, 161, 255},
     {40, 38, 35, 255},
     {214, 195, 147, 255},
     grey(18),
     {64, 60, 51, 255},
     {85, 79, 64, 255},
     {103, 95, 75, 255}},
    {AccentKind::Teal,
     0.5f,
     false,
     {123, 224, 211, 255},
     {32, 40, 39, 255},
     {112, 214, 201, 255},
     grey(18),
     {43, 64, 62, 255},
     {53, 85, 81, 255},
     {61, 103, 97, 255}},
    {AccentKind::Neutral,
     1,
     false,
     grey(185),
     {40, 39, 39, 255},
     grey(180),
     grey(18),
     {60, 59, 59, 255},
     grey(76),
     grey(90)},
    {AccentKind::Violet,
     1,
     true,
     {139, 35, 158, 255},
     {240, 231, 243, 255},
     {98, 22, 112, 255},
     grey(250),
     {220, 202, 225, 255},
     {203, 177, 209, 255},
     {189, 156, 196, 255}},
    {AccentKind::Green,
     0,
     true,
     {82, 117, 89, 255},
     {236, 243, 238, 255},
     {75, 112, 82, 255},
     grey(250),
     {213, 225, 216, 255},
     {194, 209, 197, 255},
     {178, 196, 182, 255}},
    {AccentKind::Blue,
     0.5f,
     true,
     {79, 113, 148, 255},
     {234, 237, 243, 255},
     {56, 84, 112, 255},
     grey(250),
     {209, 216, 225, 255},
     {188, 197, 209, 255},
     {170, 182, 196, 255}},
};

TEST(AppliedVisuals, TintFillsAndOutlinesEveryWidgetState) {
    for (const AppliedCase& a : applied_cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(a.kind) << " strength " << a.strength
                                        << (a.light ? " light" : " dark"));
        // The base is always dressed at strength 1, separately from the accent strength of the
        // row. It also serves as the reference for what must stay unchanged.
        const Visuals base = dressed_style(a.light, 1.0f).visuals;
        const Visuals v = applied_visuals(base, a.kind, a.strength, a.light);
        EXPECT_EQ(v.panel_fill, a.t);
        EXPECT_EQ(v.window_fill, a.t);
        EXPECT_EQ(v.noninteractive.bg_fill, a.t);
        EXPECT_EQ(v.noninteractive.weak_bg_fill, a.t);
        // Non-interactive widgets take the tint as their fill but keep the border of the base
        // style.
        EXPECT_EQ(v.noninteractive.bg_stroke, base.noninteractive.bg_stroke);
        // The table refers to the widget states inside v rather than copying them, so v has to
        // outlive it. Only the resting state has the thinner outline.
        const struct {
            const char* state;
            const WidgetVisuals& w;
            Rgba8 fill;
            float outline;
        } states[] = {{"inactive", v.inactive, a.m14, 1.0f},
                      {"hovered", v.hovered, a.m26, 1.5f},
                      {"pressed", v.pressed, a.m36, 1.5f},
                      {"open", v.open, a.m26, 1.5f}};
        for (const auto& s : states) {
            EXPECT_EQ(s.w.bg_fill, s.fill) << s.state;
            EXPECT_EQ(s.w.weak_bg_fill, s.fill) << s.state;
            EXPECT_EQ(s.w.bg_stroke, (Stroke{s.outline, a.c})) << s.state;
        }
        EXPECT_EQ(v.selection_bg, a.f);
        // Only the colour of the selection stroke changes; its width comes from the base.
        EXPECT_EQ(v.selection_stroke, (Stroke{base.selection_stroke.width, a.o}));
        EXPECT_EQ(v.hyperlink, a.c);
        // What the area does not restyle.
        EXPECT_EQ(v.inactive.text, base.inactive.text);
        EXPECT_EQ(v.hovered.corner_radius, 6.0f);
        EXPECT_EQ(v.extreme_bg, base.extreme_bg);
        EXPECT_EQ(v.faint_bg, base.faint_bg);
    }
}

class Apply : public DressedFrames {
protected:
    // Reads a live style colour back as 8-bit channels, so it can be compared exactly with the
    // table.
    static Rgba8 shown(ImGuiCol slot) { return from_imvec4(ImGui::GetStyle().Colors[slot]); }
};

// Runs inside a real frame, because painting needs the area's draw list and the style change is
// seen through the current ImGui context. The inner braces set the lifetime of the applied style:
// the checks inside them expect the accent, those after them the old style.
TEST_F(Apply, PaintsTheAreaAndRestylesWhatItDrawsUntilTheScopeEnds) {
    const AppliedCase& a = applied_cases[0];  // blue, dark
    const ImRect full({40, 50}, {340, 250});
    // Set at the end of the callback. If the window never ran its contents, the expectations in
    // there would be skipped without a failure.
    bool checked = false;
    int paint_at = -1, button_at = -1;
    frame([&] {
        window("area", full.Min, full.GetSize(), [&](Area& area) {
            const ImGuiStyle before = ImGui::GetStyle();
            const ExtraColours extras_before = extra_colours();
            ImDrawList* draw = ImGui::GetWindowDrawList();
            {
                // The vertex count before the call marks where the paint begins in the draw list.
                const int first = draw->VtxBuffer.Size;
                // Must be held in a variable: the old style returns when this object is destroyed.
                const AppliedStyle applied = apply(area, a.kind, a.strength, a.light);
                paint_at = first;
                // Four vertices are one rectangle with square corners. ImGui stores them clockwise
                // from the top left, so first + 2 is the bottom right corner.
                EXPECT_EQ(draw->VtxBuffer.Size - first, 4);
                for (int i = first; i < draw->VtxBuffer.Size; ++i)
                    EXPECT_EQ(draw->VtxBuffer[i].col, to_imu32(a.t));
                EXPECT_EQ(draw->VtxBuffer[first].pos.x, full.Min.x);
                EXPECT_EQ(draw->VtxBuffer[first].pos.y, full.Min.y);
                EXPECT_EQ(draw->VtxBuffer[first + 2].pos.x, full.Max.x);
                EXPECT_EQ(draw->VtxBuffer[first + 2].pos.y, full.Max.y);

                EXPECT_EQ(shown(ImGuiCol_WindowBg), a.t);
                EXPECT_EQ(shown(ImGuiCol_PopupBg), a.t);
                EXPECT_EQ(shown(ImGuiCol_TitleBg), a.t);
                EXPECT_EQ(shown(ImGuiCol_Button), a.m14);
                EXPECT_EQ(shown(ImGuiCol_ButtonHovered), a.m26);
                EXPECT_EQ(shown(ImGuiCol_FrameBgHovered), a.m26);
                EXPECT_EQ(shown(ImGuiCol_ButtonActive), a.m36);
                EXPECT_EQ(shown(ImGuiCol_HeaderActive), a.m36);
                EXPECT_EQ(shown(ImGuiCol_TabActive), a.m26);
                // Selected rows and slider grabs take the full fill rather than one of the mixes.
                EXPECT_EQ(shown(ImGuiCol_Header), a.f);
                EXPECT_EQ(shown(ImGuiCol_SliderGrab), a.f);
                EXPECT_EQ(shown(ImGuiCol_Border), a.c);
                // ImGui has a single frame border size for all widget states, so the 1.5 outlines
                // of the hovered and pressed visuals do not show up here.
                EXPECT_EQ(ImGui::GetStyle().FrameBorderSize, 1.0f);
                // Untouched: text, text fields.
                EXPECT_EQ(shown(ImGuiCol_Text), from_imvec4(before.Colors[ImGuiCol_Text]));
                EXPECT_EQ(shown(ImGuiCol_FrameBg), from_imvec4(before.Colors[ImGuiCol_FrameBg]));
                // The selection stroke and hyperlink colours are read from extra_colours() rather
                // than the ImGui style, so they are checked separately, both here and after the
                // scope.
                EXPECT_EQ(extra_colours().selection_stroke, (Stroke{1.0f, a.o}));
                EXPECT_EQ(extra_colours().hyperlink, a.c);

                // What is drawn inside sees the same, in windows of its own too.
                ImGui::BeginChild("inner", {100, 50});
                EXPECT_EQ(extra_colours().selection_stroke.colour, a.o);
                EXPECT_EQ(shown(ImGuiCol_Button), a.m14);
                ImGui::EndChild();
                // Taken just before the button, so it is the index of the button's first vertex in
                // the same draw list as the paint.
                button_at = draw->VtxBuffer.Size;
                ImGui::Button("after");
            }
            // The scope has ended, and every colour slot must be back, not just those checked
            // above.
            for (ImGuiCol slot = 0; slot < ImGuiCol_COUNT; ++slot)
                EXPECT_EQ(shown(slot), from_imvec4(before.Colors[slot])) << "slot " << slot;
            EXPECT_EQ(ImGui::GetStyle().FrameBorderSize, before.FrameBorderSize);
            EXPECT_EQ(extra_colours().selection_stroke, extras_before.selection_stroke);
            EXPECT_EQ(extra_colours().hyperlink, extras_before.hyperlink);
            checked = true;
        });
    });
    EXPECT_TRUE(checked);
    // The paint lies beneath what the area drew afterwards.
    EXPECT_LT(paint_at, button_at);
}

TEST_F(Apply, SelectedTabsShowTheAreaSelectionColours) {
    const std::vector<FileTab> tabs{{"one", false, false}, {"two", false, false}};
    const auto draw_tabs = [&](std::optional<AppliedCase> area_kind) {
        return frame([&] {
            window("area", {0, 0}, {500, 100}, [&](Area& area) {
                // Declared outside the condition so that the applied style lives until the tabs
                // have been drawn. When it stays empty, the tabs use the theme alone.
                std::optional<AppliedStyle> applied;
                if (area_kind)
                    applied.emplace(apply(area, area_kind->kind, area_kind->strength, false));
                file_tabs(area, tabs, 1);
            });
        });
    };
    for (const AppliedCase& a : {applied_cases[0], applied_cases[2]}) {
        // The result of this frame is dropped; it gives the window and its tabs one frame to
        // settle before the text is read.
        draw_tabs(a);
        const std::vector<gui_test::TextRun> runs = draw_tabs(a);
        EXPECT_EQ(gui_test::find_text(runs, "two")->colour, to_imu32(a.o));
        // The style is read after the scope has ended, so this is the theme's text colour. The
        // unselected tab matches it because applying an accent leaves ordinary text alone.
        EXPECT_EQ(gui_test::find_text(runs, "one")->colour, ImGui::GetColorU32(ImGuiCol_Text));
    }
    // Elsewhere the theme's: ImGui shows selected text in the text colour.
    const std::vector<gui_test::TextRun> runs = draw_tabs(std::nullopt);
    EXPECT_EQ(gui_test::find_text(runs, "two")->colour, ImGui::GetColorU32(ImGuiCol_Text));
}

}  // namespace
}  // namespace workbench::accent
