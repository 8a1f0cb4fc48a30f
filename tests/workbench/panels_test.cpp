#include <gtest/gtest.h>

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

TEST(Fonts, ShownMapsOnlySymbolsAboveTheBmpToTheirSlots) {
    EXPECT_EQ(shown("\U0001F500"), "\uE000");
    EXPECT_EQ(shown("vol \U0001F50A!"), "vol \uE001!");
    EXPECT_EQ(shown("\u23F5 \U0001F600 plain"), "\u23F5 \U0001F600 plain");
    EXPECT_EQ(shown("bad \xff byte"), "bad \xff byte");
    EXPECT_EQ(font_name(11.5f, false), "proportional, 11.5px");
    EXPECT_EQ(font_name(13, true), "monospace, 13px");
}

}  // namespace
}  // namespace workbench
