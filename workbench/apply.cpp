/*
 * Derives an accented copy of the shown theme and holds it on ImGui's style stacks while a guard
 * object lives. `apply` computes the visuals, paints the background at once and passes the same
 * visuals to `AppliedStyle`, whose constructor opens an extra-colours scope and pushes colours and
 * one style variable. The destructor takes them back, so nested guards have to end in reverse
 * order of creation.
 */
#include "workbench/apply.hpp"

#include <imgui_internal.h>

#include <cmath>

#include "workbench/dress.hpp"

namespace workbench::accent {
namespace {

std::uint8_t mix_channel(std::uint8_t from, std::uint8_t to, double fraction) {
    const double moved = from + (static_cast<double>(to) - from) * fraction;
    // `fraction` has to lie in 0..1, or the sum can leave the byte range. From 10 to 20 at 0.26
    // gives 12.6, stored as 13.
    return static_cast<std::uint8_t>(std::floor(moved + 0.5));
}

}  // namespace

Rgba8 mix(Rgba8 from, Rgba8 to, double fraction) {
    return {mix_channel(from.r, to.r, fraction), mix_channel(from.g, to.g, fraction),
            mix_channel(from.b, to.b, fraction), mix_channel(from.a, to.a, fraction)};
}

Visuals applied_visuals(const Visuals& base, AccentKind kind, float strength, bool light) {
    const Rgba8 c = accent(kind, strength, light);
    const Rgba8 t = tinted(kind, strength, light);
    const Rgba8 f = filled(kind, strength, light);
    const Rgba8 o = on_filled(kind, strength, light);
    Visuals v = base;
    v.noninteractive.bg_fill = v.noninteractive.weak_bg_fill = t;
    const auto widget = [&](WidgetVisuals& state, double fraction, float outline) {
        state.bg_fill = state.weak_bg_fill = mix(t, f, fraction);
        state.bg_stroke = {outline, c};
    };
    widget(v.inactive, 0.14, 1.0f);
    widget(v.hovered, 0.26, 1.5f);
    widget(v.pressed, 0.36, 1.5f);
    widget(v.open, 0.26, 1.5f);
    v.selection_bg = f;
    v.selection_stroke.colour = o;
    v.hyperlink = c;
    v.window_fill = v.panel_fill = t;
    return v;
}

// The scope sits on the heap because it registers the address of its own member, which stays valid
// when the guard is moved.
AppliedStyle::AppliedStyle(const Visuals& visuals)
    : extras_(std::make_unique<ExtraColoursScope>(
          ExtraColours{visuals.selection_stroke, visuals.hyperlink})) {
    Style style;
    style.visuals = visuals;
    const ImGuiStyle shown = to_imgui_style(style);
    for (ImGuiCol slot : applied_slots) ImGui::PushStyleColor(slot, shown.Colors[slot]);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, shown.FrameBorderSize);
}

AppliedStyle::~AppliedStyle() {
    // A moved-from guard has handed its pushes on; popping here too would unbalance ImGui's
    // stacks.
    if (!extras_) return;
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(static_cast<int>(applied_slots.size()));
}

AppliedStyle apply(const Area& area, AccentKind kind, float strength, bool light) {
    const Visuals visuals =
        applied_visuals(shown_style(ImGui::GetCurrentContext()).visuals, kind, strength, light);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Not intersected with the current clip rectangle, so the fill reaches all of `area.full`.
    draw->PushClipRect(area.full.Min, area.full.Max);
    draw->AddRectFilled(area.full.Min, area.full.Max, to_imu32(visuals.panel_fill));
    draw->PopClipRect();
    return AppliedStyle(visuals);
}

}  // namespace workbench::accent
