#pragma once
// An area of the window that panels are laid out in: an ImGui window's identity and rectangle, and
// the part of it that edge panels have not taken yet (where the central panel goes).

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

namespace workbench {

struct Area {
    ImGuiID id = 0;
    ImRect full;  // the whole rectangle of the area
    ImRect free;  // what is left for further panels

    // The ImGui window being drawn, as an area whose free part is its content region.
    static Area current();

    // The identity of something named inside this area.
    ImGuiID id_of(std::string_view name) const;
};

}  // namespace workbench
