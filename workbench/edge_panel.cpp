/*
 * Lays out panels by cutting strips off an area's free rectangle. `show` reads the panel's
 * remembered size from the current window's state storage, lets a drag change it, draws the
 * contents in a child window and shrinks `area.free` by the strip and its separator. Call order
 * therefore decides the layout: each panel gets what earlier ones left, and `central` comes last
 * because it uses up the rest. Calls have to come from the same ImGui window every frame, or the
 * stored sizes are not found.
 */
#include "workbench/edge_panel.hpp"

#include <algorithm>

namespace workbench {
namespace {

// ImGui drops the padding of borderless child windows unless `AlwaysUseWindowPadding` is set, and
// `panel_margin` would then have no effect.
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
    // Popped as soon as the child has taken its padding, so windows opened by `contents` do not
    // inherit it.
    ImGui::PopStyleVar();
    contents();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Measured before `EndChild`, while the child is still the current window. The extent leaves
    // out the padding, so both margins are added below: contents 22 high give 22 + 2 * 4 = 30.
    const float used = window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y;
    ImGui::EndChild();
    return used + 2 * panel_margin.y;
}

EdgePanel resizable(const Area& area, std::string_view name, Side side) {
    EdgePanel panel;
    panel.id = area.id_of(name);
    panel.side = side;
    panel.default_size = 200;
    panel.min_size = 96;
    // `show` would otherwise store the measured height over the width that the user dragged.
    panel.fits_contents = false;
    panel.resizable = true;
    return panel;
}

// The strip of `size` along `side` of `free`.
ImRect strip(const ImRect& free, Side side, float size) {
    // The strip never reaches past the opposite edge of `free`. For a free height of 0 to 100, a
    // top strip of size 30 spans 0 to 30, and one of size 150 spans 0 to 100.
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
    return rect;
}

// The band over the panel's inner edge (the separator line included) that the pointer grabs to
// resize it.
ImRect handle_band(const ImRect& rect, Side side, float line) {
    // For a top panel ending at 30 with a 1 point line, the band runs from 26 to 35: the grab
    // radius inside the panel, then the line, then the radius again.
    const float r = resize_grab_radius;
    switch (side) {
        case Side::Top:
            return {rect.Min.x, rect.Max.y - r, rect.Max.x, rect.Max.y + line + r};
        case Side::Bottom:
            return {rect.Min.x, rect.Min.y - line - r, rect.Max.x, rect.Min.y + r};
        case Side::Left:
            return {rect.Max.x - r, rect.Min.y, rect.Max.x + line + r, rect.Max.y};
        case Side::Right:
            return {rect.Min.x - line - r, rect.Min.y, rect.Min.x + r, rect.Max.y};
    }
    return rect;
}

// The size that puts the panel's inner edge under the pointer.
float size_at_pointer(const ImRect& free, Side side, ImVec2 pointer) {
    // The inverse of `strip`: the distance from the edge the panel is attached to. It can be
    // negative or too large, so the caller limits it.
    switch (side) {
        case Side::Top:
            return pointer.y - free.Min.y;
        case Side::Bottom:
            return free.Max.y - pointer.y;
        case Side::Left:
            return pointer.x - free.Min.x;
        case Side::Right:
            return free.Max.x - pointer.x;
    }
    return 0;
}

}  // namespace

EdgePanel top(const Area& area, std::string_view name) {
    return fitting(area, name, Side::Top);
}

EdgePanel bottom(const Area& area, std::string_view name) {
    return fitting(area, name, Side::Bottom);
}

EdgePanel left(const Area& area, std::string_view name) {
    return resizable(area, name, Side::Left);
}

EdgePanel right(const Area& area, std::string_view name) {
    return resizable(area, name, Side::Right);
}

ImRect EdgePanel::show(Area& area, const std::function<void()>& contents) const {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const auto limited = [&](float size) {
        size = std::max(size, min_size);
        // The maximum is applied last and so wins if it is below the minimum.
        return max_size ? std::min(size, *max_size) : size;
    };
    float size = limited(storage->GetFloat(id, default_size));
    const float line = separator ? 1.0f : 0.0f;
    // A copy from before this panel took its share; the drag and the clamping at the end both need
    // the original bounds.
    const ImRect free = area.free;
    ImRect rect = strip(free, side, size);

    // The handle comes before the contents so that it wins the pointer over widgets beneath it,
    // and a drag moves the edge in the frame it happens.
    bool handle_hovered = false, handle_held = false;
    if (resizable) {
        // Seeding with the panel's id gives each panel its own handle. Length 0 tells `ImHashStr`
        // that the text is zero-terminated.
        const ImGuiID handle = ImHashStr("resize", 0, id);
        const ImRect band = handle_band(rect, side, line);
        // A drag goes on while the pointer has left the band: the handle stays alive for it.
        ImGui::KeepAliveID(handle);
        if (ImGui::ItemAdd(band, handle, nullptr, ImGuiItemFlags_NoNav)) {
            ImGui::ButtonBehavior(band, handle, &handle_hovered, &handle_held,
                                  ImGuiButtonFlags_FlattenChildren);
        }
        if (handle_hovered || handle_held)
            ImGui::SetMouseCursor(side == Side::Left || side == Side::Right
                                      ? ImGuiMouseCursor_ResizeEW
                                      : ImGuiMouseCursor_ResizeNS);
        if (handle_held) {
            size = limited(size_at_pointer(free, side, ImGui::GetIO().MousePos));
            // Stores the limited size, so dragging beyond a limit leaves nothing to undo when the
            // pointer comes back.
            storage->SetFloat(id, size);
            rect = strip(free, side, size);
        }
    }

    const float used = draw_child(id, rect, panel_flags, contents);
    // Takes effect in the next frame. A new top panel is drawn at 20; if its contents and margins
    // took 30, it is drawn at 30 from then on.
    if (fits_contents) storage->SetFloat(id, used);

    // Fetched after the child has ended, so this is the parent's draw list; the child's would clip
    // the separator, which lies just outside `rect`.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(handle_held      ? ImGuiCol_SeparatorActive
                                            : handle_hovered ? ImGuiCol_SeparatorHovered
                                                             : ImGuiCol_Separator);
    switch (side) {
        case Side::Top:
            // The half point offset centres the line in the 1 point gap between the panel and the
            // remaining space.
            if (separator)
                draw->AddLine({rect.Min.x, rect.Max.y + 0.5f}, {rect.Max.x, rect.Max.y + 0.5f},
                              colour);
            // The separator counts as used space: a panel from 0 to 30 leaves the free part
            // starting at 31. The clamp, here and in the other cases, keeps `free` from turning
            // inside out when no room is left for the line.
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
    // Collapses the free part to a point at the bottom right corner, so a strip cut from it
    // afterwards has no size.
    area.free = ImRect(rect.Max, rect.Max);
    return rect;
}

}  // namespace workbench
