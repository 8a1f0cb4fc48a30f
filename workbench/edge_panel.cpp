#include "workbench/edge_panel.hpp"

#include <algorithm>

namespace workbench {
namespace {

constexpr ImGuiWindowFlags panel_flags =
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
    ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoSavedSettings;

EdgePanel fitting(const Area& area, std::string_view name, Side side) {
    EdgePanel panel;
    panel.id = area.id_of(name);
    panel.side = side;
    panel.default_size = 20;
    panel.min_size = 20;
    return panel;
}

// Draws `contents` in a child window on `rect` and returns the height they took, margins included.
float draw_child(ImGuiID id, const ImRect& rect, ImGuiWindowFlags flags,
                 const std::function<void()>& contents) {
    ImGui::SetCursorScreenPos(rect.Min);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, panel_margin);
    ImGui::BeginChild(id, rect.GetSize(), false, flags);
    ImGui::PopStyleVar();
    contents();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float used = window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y;
    ImGui::EndChild();
    return used + 2 * panel_margin.y;
}

}  // namespace

EdgePanel top(const Area& area, std::string_view name) {
    return fitting(area, name, Side::Top);
}

EdgePanel bottom(const Area& area, std::string_view name) {
    return fitting(area, name, Side::Bottom);
}

ImRect EdgePanel::show(Area& area, const std::function<void()>& contents) const {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    float size = storage->GetFloat(id, default_size);
    size = std::max(size, min_size);
    if (max_size) size = std::min(size, *max_size);

    const ImRect free = area.free;
    ImRect rect = free;
    switch (side) {
        case Side::Top:
            rect.Max.y = std::min(free.Max.y, free.Min.y + size);
            break;
        case Side::Bottom:
            rect.Min.y = std::max(free.Min.y, free.Max.y - size);
            break;
        case Side::Left:
            rect.Max.x = std::min(free.Max.x, free.Min.x + size);
            break;
        case Side::Right:
            rect.Min.x = std::max(free.Min.x, free.Max.x - size);
            break;
    }

    const float used = draw_child(id, rect, panel_flags, contents);
    if (fits_contents) storage->SetFloat(id, used);

    const float line = separator ? 1.0f : 0.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);
    switch (side) {
        case Side::Top:
            if (separator)
                draw->AddLine({rect.Min.x, rect.Max.y + 0.5f}, {rect.Max.x, rect.Max.y + 0.5f},
                              colour);
            area.free.Min.y = std::min(free.Max.y, rect.Max.y + line);
            break;
        case Side::Bottom:
            if (separator)
                draw->AddLine({rect.Min.x, rect.Min.y - 0.5f}, {rect.Max.x, rect.Min.y - 0.5f},
                              colour);
            area.free.Max.y = std::max(free.Min.y, rect.Min.y - line);
            break;
        case Side::Left:
            if (separator)
                draw->AddLine({rect.Max.x + 0.5f, rect.Min.y}, {rect.Max.x + 0.5f, rect.Max.y},
                              colour);
            area.free.Min.x = std::min(free.Max.x, rect.Max.x + line);
            break;
        case Side::Right:
            if (separator)
                draw->AddLine({rect.Min.x - 0.5f, rect.Min.y}, {rect.Min.x - 0.5f, rect.Max.y},
                              colour);
            area.free.Max.x = std::max(free.Min.x, rect.Min.x - line);
            break;
    }
    return rect;
}

ImRect central(Area& area, std::string_view name, const std::function<void()>& contents) {
    const ImRect rect = area.free;
    draw_child(area.id_of(name), rect,
               ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoSavedSettings,
               contents);
    area.free = ImRect(rect.Max, rect.Max);
    return rect;
}

}  // namespace workbench
