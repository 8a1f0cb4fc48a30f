#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

#include "workbench/edge_panel.hpp"
#include "workbench/fonts.hpp"
#include "workbench/is_active.hpp"

namespace workbench {
namespace {

// An ImGui context without any backend, driven frame by frame.
class Headless : public testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {400, 300};
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    void frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }

    // A fixed window at `pos` of `size` whose area is handed to `inside`.
    static void window(const char* name, ImVec2 pos, ImVec2 size,
                       const std::function<void(Area&)>& inside) {
        ImGui::SetNextWindowPos(pos);
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::Begin(name, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        Area area = Area::current();
        inside(area);
        ImGui::End();
    }

    ImGuiContext* context_ = nullptr;
};

TEST_F(Headless, ActiveAreaFollowsThePointerUntilTheFirstClickThenTheLastClicked) {
    bool a = false, b = false;
    const auto both = [&] {
        window("A", {0, 0}, {100, 100}, [&](Area& area) { a = is_active(area); });
        window("B", {100, 0}, {100, 100}, [&](Area& area) { b = is_active(area); });
    };
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {150, 50};
    frame(both);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);

    io.MousePos = {50, 50};
    io.MouseDown[0] = true;
    frame(both);
    EXPECT_TRUE(a);
    io.MouseDown[0] = false;

    io.MousePos = {150, 50};  // hovering B no longer makes it active
    frame(both);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);

    io.MouseDown[1] = true;  // any button counts
    frame(both);
    EXPECT_TRUE(b);  // A asked before the click was stored: it changes in the next frame
    io.MouseDown[1] = false;
    frame(both);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
}

TEST_F(Headless, EdgePanelsFitTheirContentsFromTheNextFrameOn) {
    ImRect top_rect, bottom_rect, centre;
    const auto layout = [&] {
        window("root", {0, 0}, {400, 300}, [&](Area& root) {
            top_rect = top(root, "top").show(root, [] { ImGui::Dummy({10, 50}); });
            bottom_rect = bottom(root, "bottom").show(root, [] { ImGui::Dummy({10, 5}); });
            centre = central(root, "centre", [] {});
        });
    };
    frame(layout);
    EXPECT_EQ(top_rect.GetHeight(), 20.0f);  // nothing measured yet: the minimum
    frame(layout);
    EXPECT_EQ(top_rect.Min.y, 0.0f);
    EXPECT_EQ(top_rect.GetHeight(), 50.0f + 2 * panel_margin.y);
    EXPECT_EQ(bottom_rect.GetHeight(), 20.0f);  // small contents: at least 20
    EXPECT_EQ(bottom_rect.Max.y, 300.0f);
    // The central panel takes what is left between the separators.
    EXPECT_EQ(centre.Min.y, top_rect.Max.y + 1);
    EXPECT_EQ(centre.Max.y, bottom_rect.Min.y - 1);
}

TEST_F(Headless, PanelIdentityCombinesAreaAndName) {
    ImGuiID first = 0, second = 0, again = 0;
    frame([&] {
        window("one", {0, 0}, {100, 100}, [&](Area& area) {
            first = top(area, "toolbar").id;
            again = top(area, "toolbar").id;
        });
        window("two", {100, 0}, {100, 100}, [&](Area& area) { second = top(area, "toolbar").id; });
    });
    EXPECT_EQ(first, again);
    EXPECT_NE(first, second);
}

// A window of 600 by 300 points with a left and a right panel and a central panel holding a button
// against the left panel's edge.
class SidePanels : public Headless {
protected:
    ImRect left_rect, right_rect, centre;
    bool clicked = false;
    std::function<void()> contents_of_left = [] { ImGui::Dummy({40, 40}); };

    void SetUp() override {
        Headless::SetUp();
        ImGui::GetIO().DisplaySize = {800, 400};
    }
    std::function<void()> layout() {
        return [this] {
            window("root", {0, 0}, {600, 300}, [&](Area& root) {
                left_rect = left(root, "files").show(root, contents_of_left);
                right_rect = right(root, "outline").show(root, [] { ImGui::Dummy({10, 10}); });
                centre = central(root, "centre", [&] {
                    ImGui::SetCursorScreenPos(ImGui::GetWindowPos());
                    if (ImGui::Button("edge", {150, 30})) clicked = true;
                });
            });
        };
    }
    // A drag of the pointer from `from` to `to`, in frames of `layout`.
    void drag(ImVec2 from, ImVec2 to) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = from;
        frame(layout());
        io.MouseDown[0] = true;
        frame(layout());
        for (int step = 1; step <= 4; ++step) {
            io.MousePos = {from.x + (to.x - from.x) * step / 4,
                           from.y + (to.y - from.y) * step / 4};
            frame(layout());
        }
        io.MouseDown[0] = false;
        frame(layout());
        io.MousePos = {-FLT_MAX, -FLT_MAX};
        frame(layout());
    }
};

TEST_F(SidePanels, Are200PointsWideAtFirstWhateverTheirContents) {
    contents_of_left = [] { ImGui::Dummy({350, 20}); };
    for (int i = 0; i < 3; ++i) frame(layout());
    EXPECT_EQ(left_rect.Min.x, 0.0f);
    EXPECT_EQ(left_rect.GetWidth(), 200.0f);
    EXPECT_EQ(left_rect.GetHeight(), 300.0f);
    EXPECT_EQ(right_rect.Max.x, 600.0f);
    EXPECT_EQ(right_rect.GetWidth(), 200.0f);
    // The central panel lies between the separators.
    EXPECT_EQ(centre.Min.x, 201.0f);
    EXPECT_EQ(centre.Max.x, 399.0f);
    EXPECT_EQ(centre.GetHeight(), 300.0f);
}

TEST_F(SidePanels, DraggingTheEdgeResizesDownTo96WithNoUpperBound) {
    const struct {
        const char* what;
        bool left_side;
        float to;  // pointer x at the end of the drag
        float width;
    } cases[] = {
        {"left wider", true, 260.0f, 260.0f},
        {"left narrower", true, 120.0f, 120.0f},
        {"left to 97", true, 97.0f, 97.0f},
        {"left to 96", true, 96.0f, 96.0f},
        {"left below the minimum", true, 40.0f, 96.0f},
        {"left past the window", true, 700.0f, 700.0f},
        {"right wider", false, 300.0f, 300.0f},
        {"right below the minimum", false, 560.0f, 96.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImGui::DestroyContext(context_);
        SetUp();
        for (int i = 0; i < 2; ++i) frame(layout());
        const float edge = c.left_side ? left_rect.Max.x + 0.5f : right_rect.Min.x - 0.5f;
        drag({edge, 150}, {c.to, 150});
        const ImRect& panel = c.left_side ? left_rect : right_rect;
        EXPECT_EQ(panel.GetWidth(), std::min(c.width, 600.0f));
        // The size stays once the drag is over.
        frame(layout());
        frame(layout());
        EXPECT_EQ(panel.GetWidth(), std::min(c.width, 600.0f));
        // The other panel keeps its width in what space is left.
        if (c.left_side) {
            EXPECT_EQ(right_rect.GetWidth(),
                      std::clamp(600.0f - (left_rect.GetWidth() + 1), 0.0f, 200.0f));
        }
        EXPECT_FALSE(clicked);
    }
}

TEST_F(SidePanels, TheHandleIsABandOverTheEdgeThatWinsOverWidgetsBeneath) {
    // The separator runs along x 200..201; the band reaches 4 points either side of it.
    const struct {
        float x;
        bool grabs;
    } presses[] = {
        {195.5f, false}, {196.5f, true}, {200.5f, true}, {204.5f, true}, {205.5f, false}};
    for (const auto& p : presses) {
        SCOPED_TRACE(testing::Message() << "pressed at " << p.x);
        ImGui::DestroyContext(context_);
        SetUp();
        for (int i = 0; i < 2; ++i) frame(layout());
        ImGui::GetIO().MousePos = {p.x, 15};
        frame(layout());
        EXPECT_EQ(ImGui::GetMouseCursor(),
                  p.grabs ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_Arrow);
        clicked = false;
        drag({p.x, 15}, {p.x + 50, 15});
        // ImGui rounds the pointer down to whole points: the edge follows it there.
        EXPECT_EQ(left_rect.GetWidth(), p.grabs ? std::floor(p.x) + 50 : 200.0f);
        // The button under the band's right half is pressed only where the band is not.
        EXPECT_EQ(clicked, !p.grabs && p.x > 201);
    }
}

// Characters above U+FFFF that the window draws have slots of their own; any other shows as a
// box, never as a question mark.
TEST(Fonts, ShownMapsSymbolsAboveTheBmpToTheirSlotsOrABox) {
    EXPECT_EQ(shown("\U0001F500"), "\uE000");
    EXPECT_EQ(shown("vol \U0001F50A!"), "vol \uE001!");
    EXPECT_EQ(shown("\u23F5 \U0001F600 plain"), "\u23F5 \u25A1 plain");
    EXPECT_EQ(shown("bad \xff byte"), "bad \xff byte");
    EXPECT_EQ(font_name(11.5f, false), "proportional, 11.5px");
    EXPECT_EQ(font_name(13, true), "monospace, 13px");
}

}  // namespace
}  // namespace workbench
