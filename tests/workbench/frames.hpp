#pragma once
// Frames of a dressed ImGui context without any backend, drawn with the real text font so that
// what they show can be read back (tests/gui/drawn_text.hpp). Keys are filed under SDL scancodes,
// as the window's backend files them.

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <vector>

#include "platform/gui/fonts.hpp"
#include "tests/gui/drawn_text.hpp"
#include "tests/gui/headless_frames.hpp"
#include "workbench/area.hpp"
#include "workbench/dress.hpp"
#include "workbench/fonts.hpp"

namespace workbench {

class DressedFrames : public gui_test::HeadlessFrames {
protected:
    static void SetUpTestSuite() {
        platform::gui::FontRequest request;
        request.faces.push_back({14, false, font_name(14, false)});
        bake_atlas(request);
    }

    void SetUp() override {
        create_context({640, 400}, [](ImGuiContext* context) { accent::dress(context, 1.0f); });
        ImGui::GetIO().KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    }

    // One frame; returns the text it drew.
    std::vector<gui_test::TextRun> frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        body();
        ImGui::Render();
        return gui_test::drawn_text(*atlas_, *ImGui::GetDrawData());
    }

    // A click at `at`: pressed in one frame, released in the next; returns the text of the last.
    std::vector<gui_test::TextRun> click(ImVec2 at, const std::function<void()>& body) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = true;
        frame(body);
        io.MouseDown[0] = false;
        return frame(body);
    }

    // A fixed window without padding, border or decoration at `pos`, its area handed to `inside`.
    static void window(const char* name, ImVec2 pos, ImVec2 size,
                       const std::function<void(Area&)>& inside) {
        ImGui::SetNextWindowPos(pos);
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::Begin(name, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoMove);
        ImGui::PopStyleVar(2);
        Area area = Area::current();
        inside(area);
        ImGui::End();
    }
};

}  // namespace workbench
