/*
 * Captures the current ImGui window as an area and derives ids within it.
 */
#include "workbench/area.hpp"

namespace workbench {

Area Area::current() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    Area area;
    area.id = window->ID;
    area.full = window->Rect();
    area.free = window->ContentRegionRect;
    return area;
}

ImGuiID Area::id_of(std::string_view name) const {
    // The area's id is the hash seed, which ties the result to this area.
    return ImHashStr(name.data(), name.size(), id);
}

}  // namespace workbench
