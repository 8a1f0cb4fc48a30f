/*
 * Draws the root window once with no extra flags and once with one, and checks it from inside: the
 * callback copies out the area and the window's flags, which are compared after the frame has
 * ended.
 */
#include "workbench/root_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "tests/workbench/frames.hpp"

namespace workbench {
namespace {

using RootWindow = DressedFrames;

TEST_F(RootWindow, CoversTheDisplayWithoutPaddingAndTakesTheExtraFlags) {
    for (const ImGuiWindowFlags extra :
         {ImGuiWindowFlags_None, ImGuiWindowFlags_NoScrollWithMouse}) {
        Area seen;
        ImGuiWindowFlags flags = 0;
        // The current window can be asked only while it is being drawn, hence the copies.
        frame([&] {
            root_window("root", extra, [&](Area& root) {
                seen = root;
                flags = ImGui::GetCurrentWindow()->Flags;
                ImGui::TextUnformatted("inside");
            });
            // What it pushed is popped again.
            EXPECT_EQ(GImGui->StyleVarStack.Size, 0);
        });
        // The expected corner is the display size of 640 by 400 that the fixture sets.
        EXPECT_EQ(seen.full.Min.x, 0.0f);
        EXPECT_EQ(seen.full.Min.y, 0.0f);
        EXPECT_EQ(seen.full.Max.x, 640.0f);
        EXPECT_EQ(seen.full.Max.y, 400.0f);
        EXPECT_EQ(seen.free.Min.x, 0.0f);  // no padding
        EXPECT_EQ(seen.free.Max.x, 640.0f);
        EXPECT_EQ(flags & extra, extra);
        EXPECT_NE(flags & ImGuiWindowFlags_NoTitleBar, 0);
        EXPECT_NE(flags & ImGuiWindowFlags_NoMove, 0);
        EXPECT_NE(flags & ImGuiWindowFlags_NoBringToFrontOnFocus, 0);
        // Also proves the flag absent when not asked for; the masked check above holds for any
        // flags when extra is 0.
        EXPECT_EQ(flags & ImGuiWindowFlags_NoScrollWithMouse, extra);
    }
}

}  // namespace
}  // namespace workbench
