/*
 * Opens a window over the viewport's work area and runs the caller's drawing between `Begin` and
 * `End`, so that its items land in this window.
 */
#include "workbench/root_window.hpp"

namespace workbench {

void root_window(const char* name, ImGuiWindowFlags extra,
                 const std::function<void(Area&)>& inside) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     extra);
    // `Begin` has already taken these three values; popping them before `inside` runs keeps them
    // from child windows and popups opened there.
    ImGui::PopStyleVar(3);
    Area root = Area::current();
    inside(root);
    ImGui::End();
}

}  // namespace workbench
