/*
 * Tests the row of file tabs on frames drawn without a backend, reading back the text, fill and
 * tooltips they show. The label rule is checked alone, as a plain function from name and modified
 * mark to text. The other tests share a fixture: they set the tabs and the current index, draw a
 * frame that stores the action it gave, then look at the text runs or at ImGui's draw data and
 * windows. Two frames are the usual step, because sizes and tooltips take one frame to be measured
 * and show in the next.
 */
#include "workbench/file_tabs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/workbench/frames.hpp"

namespace workbench {

// googletest finds this by argument-dependent lookup, so it has to stay in workbench itself and
// not move into the unnamed namespace below.
void PrintTo(const TabAction& a, std::ostream* os) {
    // Indexed by the value of kind, so the names must keep the order of the enumerators.
    constexpr const char* kinds[] = {"Select", "Close", "New"};
    *os << kinds[static_cast<int>(a.kind)] << "(" << a.index << ")";
}

namespace {

using gui_test::find_text;
using gui_test::TextRun;

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Lengths count code points, not bytes: 17 two-byte characters take 34 bytes and stay whole. The
// ellipsis and the mark come on top of the limit, so a shortened modified label has 15 + 1 + 2 =
// 18 characters.
TEST(TabLabel, KeepsSeventeenCharactersOrFifteenWhenModified) {
    const struct {
        const char* what;
        std::string name;
        bool modified;
        std::string label;
    } cases[] = {
        {"16 characters", repeat("a", 16), false, repeat("a", 16)},
        {"17 characters", "abcdefghijklmnopq", false, "abcdefghijklmnopq"},
        {"18 characters", "abcdefghijklmnopqr", false, "abcdefghijklmnopq\u2026"},
        {"40 characters", repeat("x", 40), false, repeat("x", 17) + "\u2026"},
        {"modified, 15", "abcdefghijklmno", true, "abcdefghijklmno \u2022"},
        {"modified, 16", "abcdefghijklmnop", true, "abcdefghijklmno\u2026 \u2022"},
        {"modified, 17", "abcdefghijklmnopq", true, "abcdefghijklmno\u2026 \u2022"},
        {"empty", "", false, ""},
        {"empty, modified", "", true, " \u2022"},
        {"17 two-byte characters", repeat("\u00E9", 17), false, repeat("\u00E9", 17)},
        {"18 two-byte characters", repeat("\u00E9", 18), false, repeat("\u00E9", 17) + "\u2026"},
        {"16 four-byte characters, modified", repeat("\U0001F3B5", 16), true,
         repeat("\U0001F3B5", 15) + "\u2026 \u2022"},
        // A combining accent is a character of its own: the cut may part it from its letter.
        {"9 letters with combining accents", repeat("e\u0301", 9), false,
         repeat("e\u0301", 8) + "e\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(tab_label(c.name, c.modified), c.label) << c.what;
}

class FileTabs : public DressedFrames {
protected:
    // One tab for each look: plain, modified with a name of 18 characters that has to be cut, and
    // one whose last flag makes it dimmed and slanted.
    std::vector<FileTab> tabs{
        {"alpha.track", false, false}, {repeat("i", 18), true, false}, {"gamma", false, true}};
    // An index into tabs; a value past the last tab selects none.
    std::size_t current = 1;
    std::optional<TabAction> action;  // of the last frame
    const ImVec2 origin{20, 30};

    // The lambda holds this, not copies, so a change to tabs or current counts from the next frame
    // on. Each frame overwrites action.
    std::function<void()> body() {
        return [this] {
            window("tabs", origin, {600, 100},
                   [&](Area& area) { action = file_tabs(area, tabs, current); });
        };
    }
    // Only the last frame's runs are returned; the earlier ones let the layout settle.
    std::vector<TextRun> frames(int count = 2) {
        std::vector<TextRun> runs;
        for (int i = 0; i < count; ++i) runs = frame(body());
        return runs;
    }
    // A tooltip that appears lays itself out in its first frame and shows in the second.
    std::vector<TextRun> hover(ImVec2 at) {
        // The pointer stays here after the call, so later frames still hover this spot until a
        // test moves it.
        ImGui::GetIO().MousePos = at;
        return frames(2);
    }

    // The runs of exactly `text`, left to right.
    static std::vector<TextRun> all(const std::vector<TextRun>& runs, const std::string& text) {
        std::vector<TextRun> out;
        // The whole text has to match, while find_text is also given mere pieces of a label.
        std::ranges::copy_if(runs, std::back_inserter(out),
                             [&](const TextRun& r) { return r.text == text; });
        // Sorting by the left edge makes close button i belong to tab i, whatever the order of
        // drawing.
        std::ranges::sort(out, {}, [](const TextRun& r) { return r.min.x; });
        return out;
    }

    // The box of the vertices drawn in `colour`, grown by the half point that anti-aliasing takes
    // off the inside of a filled shape.
    static std::optional<ImRect> filled_box(ImU32 colour) {
        // Stays empty when nothing has the colour. The draw data is that of the last rendered
        // frame, so draw before calling this.
        std::optional<ImRect> box;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                // The outer fringe of an anti-aliased shape is transparent and so fails this exact
                // comparison. A fill 120 points wide leaves vertices 119 apart, and half a point
                // more on each side gives 120 again.
                if (v.col != colour) continue;
                // Begins at the first vertex: a box begun at (0, 0) would stretch to the display's
                // corner.
                if (!box) box = ImRect(v.pos, v.pos);
                box->Add(v.pos);
            }
        if (box) box->Expand(0.5f);
        return box;
    }
};

TEST_F(FileTabs, ShowLabelsPlainWeakOrSlantedWithButtonsBetween) {
    const std::vector<TextRun> runs = frames();
    const auto alpha = find_text(runs, "alpha.track");
    const auto modified = find_text(runs, repeat("i", 15) + "\u2026 \u2022");
    const auto gamma = find_text(runs, "gamma");
    ASSERT_TRUE(alpha && modified && gamma);
    // Sixteen in a row would mean that the label kept more than the 15 characters a modified name
    // is allowed.
    EXPECT_FALSE(find_text(runs, repeat("i", 16)));
    EXPECT_EQ(alpha->colour, ImGui::GetColorU32(ImGuiCol_Text));
    EXPECT_EQ(alpha->slant, 0.0f);
    EXPECT_EQ(gamma->colour, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    EXPECT_GT(gamma->slant, 1.0f);
    // Each tab is followed by its close button; "+" ends the row.
    const std::vector<TextRun> close = all(runs, "\u00D7");
    const std::vector<TextRun> plus = all(runs, "+");
    // These two stop the test on a wrong count, as the lines below index into both lists.
    ASSERT_EQ(close.size(), 3u);
    ASSERT_EQ(plus.size(), 1u);
    EXPECT_LT(alpha->max.x, close[0].min.x);
    EXPECT_LT(close[0].max.x, modified->min.x);
    EXPECT_LT(modified->max.x, close[1].min.x);
    EXPECT_LT(close[1].max.x, gamma->min.x);
    EXPECT_LT(gamma->max.x, close[2].min.x);
    EXPECT_LT(close[2].max.x, plus[0].min.x);
    // All on the row's middle line.
    for (const TextRun& r : {*alpha, close[1], plus[0]})
        EXPECT_NEAR(r.centre().y, origin.y + 12, 3.0f) << r.text;
}

TEST_F(FileTabs, TheSelectedTabIsFilledOver120By24Points) {
    for (std::size_t selected : {0u, 1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "current " << selected);
        current = selected;
        const std::vector<TextRun> runs = frames();
        const auto fill = filled_box(ImGui::GetColorU32(ImGuiCol_Header));
        ASSERT_TRUE(fill);
        EXPECT_NEAR(fill->GetWidth(), tab_width, 0.01f);
        EXPECT_NEAR(fill->GetHeight(), 24.0f, 0.01f);
        EXPECT_NEAR(fill->Min.y, origin.y, 0.01f);
        // Built with tab_label because the tab shows the shortened text, not the bare name.
        const auto label = find_text(runs, tab_label(tabs[selected].name, tabs[selected].modified));
        ASSERT_TRUE(label);
        EXPECT_NEAR(label->min.x, fill->Min.x + ImGui::GetStyle().FramePadding.x, 2.0f);
    }
    current = tabs.size();  // none
    frames();
    EXPECT_FALSE(filled_box(ImGui::GetColorU32(ImGuiCol_Header)));
}

TEST_F(FileTabs, HoveringShowsTheFullNameOrWhatAButtonDoes) {
    frames();
    const auto hovered_name = [&](ImVec2 at) {
        return std::ranges::count_if(hover(at), [](const TextRun& r) {
                   return r.text == "alpha.track";
               }) == 2;  // the label and its tooltip
    };
    // The first tab spans 120 by 24 points from the row's origin.
    const struct {
        float x, y;
        bool over;
    } points[] = {{0.5f, 0.5f, true}, {119.5f, 12, true}, {120.5f, 12, false},
                  {60, 23.5f, true},  {-0.5f, 12, false}, {60, -0.5f, false}};
    // ImGui rounds the pointer down to whole points: 119.5 probes column 119, the last one inside,
    // and 120.5 column 120, the first one outside.
    for (const auto& p : points)
        EXPECT_EQ(hovered_name({origin.x + p.x, origin.y + p.y}), p.over) << p.x << ", " << p.y;

    // The last probe left the pointer above the row, so no tooltip mixes with these labels.
    std::vector<TextRun> runs = frames();
    const auto modified = find_text(runs, repeat("i", 15));
    ASSERT_TRUE(modified);
    // Eighteen in a row can come only from the tooltip, since the label stops at 15.
    EXPECT_TRUE(find_text(hover(modified->centre()), repeat("i", 18)));
    runs = frames();
    EXPECT_TRUE(find_text(hover(all(runs, "\u00D7")[2].centre()), "Close"));
    EXPECT_TRUE(find_text(hover(all(runs, "+")[0].centre()), "New"));
    EXPECT_FALSE(find_text(hover({origin.x + 300, origin.y + 60}), "New"));
}

TEST_F(FileTabs, AClickGivesItsAction) {
    const std::vector<TextRun> runs = frames();
    const auto gamma = find_text(runs, "gamma");
    const auto modified = find_text(runs, repeat("i", 15));
    ASSERT_TRUE(gamma && modified);
    const std::vector<TextRun> close = all(runs, "\u00D7");
    const struct {
        const char* what;
        ImVec2 at;
        std::optional<TabAction> action;
    } cases[] = {
        {"the dimmed tab", gamma->centre(), TabAction::select(2)},
        {"the first tab's edge", {origin.x + 1, origin.y + 1}, TabAction::select(0)},
        {"the selected tab", modified->centre(), TabAction::select(1)},
        {"the second close button", close[1].centre(), TabAction::close(1)},
        {"the last close button", close[2].centre(), TabAction::close(2)},
        {"plus", all(runs, "+")[0].centre(), TabAction::new_file()},
        {"between a tab and its close button", {origin.x + 123, origin.y + 12}, std::nullopt},
        {"below the row", {origin.x + 60, origin.y + 40}, std::nullopt},
    };
    // Nothing applies the action to current, so tab 1 stays the selected one through all the
    // cases.
    for (const auto& c : cases) {
        // Draws a frame for the press and one for the release; action holds the result of the
        // release.
        click(c.at, body());
        EXPECT_EQ(action, c.action) << c.what;
        // ImGui's position for no pointer at all. The frame that follows must give nothing: a
        // click is reported once.
        ImGui::GetIO().MousePos = {-FLT_MAX, -FLT_MAX};
        frames(1);
        EXPECT_EQ(action, std::nullopt) << "the frame after " << c.what;
    }
}

TEST_F(FileTabs, ALabelTooWideForItsTabIsDrawnSmallerButNotBelowTheSmallText) {
    // The names have 18, 18 and 22 characters, so each is cut by the character limit first and
    // then has to fit the tab's width.
    tabs = {{"lantern-walk.track", true, false},
            {repeat("W", 18), false, false},
            {"wide-italic-name.track", false, true}};
    current = 5;
    // The right limit for text: the tab's far edge less the padding inside it.
    const float right_end = origin.x + tab_width - ImGui::GetStyle().FramePadding.x;
    std::vector<TextRun> runs = frames();
    // The whole label, modified mark included, fits inside the tab, smaller than the font.
    const auto lantern = find_text(runs, "lantern-walk.tr\u2026 \u2022");
    ASSERT_TRUE(lantern);
    EXPECT_LE(lantern->max.x, right_end + 0.5f);
    const auto italic = find_text(runs, "wide-italic-name.\u2026");
    ASSERT_TRUE(italic);
    EXPECT_GT(italic->slant, 0.5f);

    // Letters too wide even at the small size keep that size and are cut at the tab's edge.
    const auto ws = find_text(runs, "WWW");
    ASSERT_TRUE(ws);
    // The label has 17 of these letters; fewer are drawn because the tab's edge cuts off the rest.
    EXPECT_LT(ws->text.size(), 17u);
    runs = hover(ws->centre());
    const auto tooltip = find_text(runs, repeat("W", 18));  // at the font's own size
    ASSERT_TRUE(tooltip);
    // Both runs are made of the same letter, so their heights compare as their font sizes do: 11.5
    // / 14 is about 0.82.
    EXPECT_NEAR((ws->max.y - ws->min.y) / (tooltip->max.y - tooltip->min.y), 11.5f / 14.0f, 0.03f);
    EXPECT_GT((lantern->max.y - lantern->min.y), 0.0f);
}

TEST_F(FileTabs, ARowWiderThanTheSpaceGetsASidewaysScrollBar) {
    // The row lives in a child window of the one that body() names "tabs"; this is null if there
    // is none.
    const auto row_window = [] {
        ImGuiWindow* tabs_window = ImGui::FindWindowByName("tabs");
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->ParentWindow == tabs_window) return w;
        // The cast is needed because both returns of a lambda without a declared type must have
        // the same type.
        return static_cast<ImGuiWindow*>(nullptr);
    };
    frames();
    ASSERT_TRUE(row_window());
    EXPECT_EQ(row_window()->Size.y, 24.0f);
    EXPECT_EQ(row_window()->ContentSize.y, 24.0f);  // one tab high: no scroll bar either way
    EXPECT_FALSE(row_window()->ScrollbarX);
    EXPECT_FALSE(row_window()->ScrollbarY);

    // Eight tabs need at least 8 * 120 = 960 points in a window of 600; the first three take 360
    // and their buttons.
    for (int i = 0; i < 5; ++i) tabs.push_back({"more", false, false});
    frames(1);
    EXPECT_EQ(row_window()->Size.y, 24.0f);  // measured in this frame, shown in the next
    frames(2);
    // The row grows by the bar's thickness, so the bar takes no height from the tabs and no
    // upright bar is needed.
    EXPECT_EQ(row_window()->Size.y, 24.0f + ImGui::GetStyle().ScrollbarSize);
    EXPECT_TRUE(row_window()->ScrollbarX);
    EXPECT_FALSE(row_window()->ScrollbarY);

    // Back to the first three tabs: the extra height has to go again along with the bar.
    tabs.resize(3);
    frames(2);
    EXPECT_EQ(row_window()->Size.y, 24.0f);
    EXPECT_FALSE(row_window()->ScrollbarX);
    EXPECT_FALSE(row_window()->ScrollbarY);
}

}  // namespace
}  // namespace workbench
