#pragma once
// The base of the tests that draw Dear ImGui frames without any backend and read back what they
// show: a font atlas baked once per test suite, and per test a context on it with no settings
// file, 60 frames a second and the mouse nowhere.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <functional>

#include "platform/gui/fonts.hpp"

namespace gui_test {

class HeadlessFrames : public ::testing::Test {
protected:
    // From a suite's SetUpTestSuite: the fonts its frames draw with.
    static void bake_atlas(const platform::gui::FontRequest& request) {
        atlas_ = new ImFontAtlas();
        auto baked = platform::gui::bake_fonts(*atlas_, request);
        ASSERT_TRUE(baked) << baked.error().message();
    }
    static void TearDownTestSuite() {
        delete atlas_;
        atlas_ = nullptr;
    }

    // From a test's SetUp: a context on the atlas, styled by `style` (before its input is set
    // up), with a display of `display` points.
    void create_context(ImVec2 display, const std::function<void(ImGuiContext*)>& style) {
        context_ = ImGui::CreateContext(atlas_);
        style(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = {-FLT_MAX, -FLT_MAX};
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    inline static ImFontAtlas* atlas_ = nullptr;
    ImGuiContext* context_ = nullptr;
};

}  // namespace gui_test
