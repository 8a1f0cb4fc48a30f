#pragma once
// The workbench's description of a GUI style for one theme (colours, spacing, text sizes), the
// defaults it starts from, and its translation into a Dear ImGui style. Dear ImGui keeps one style
// and one font size per font, so the model holds what the theme says and `to_imgui_style` maps it
// onto the slots ImGui has; settings ImGui has no slot for (shadows, animation time, icon width)
// stay in the model.

#include <imgui.h>

#include "workbench/colour.hpp"

namespace workbench {

// A line: its width in points and its colour.
struct Stroke {
    float width = 0;
    Rgba8 colour;
    bool operator==(const Stroke&) const = default;
};

// One interaction state of widgets: non-interactive, inactive, hovered, pressed or open.
struct WidgetVisuals {
    Rgba8 bg_fill;
    Rgba8 weak_bg_fill;
    Stroke bg_stroke;  // the outline
    Rgba8 text;
    float corner_radius = 2.0f;
};

struct Shadow {
    ImVec2 offset{0, 0};
    float blur = 0, spread = 0;
    Rgba8 colour{0, 0, 0, 0};
};

struct Visuals {
    bool light = false;
    Rgba8 panel_fill, window_fill, faint_bg, extreme_bg;
    WidgetVisuals noninteractive, inactive, hovered, pressed, open;
    Rgba8 selection_bg;
    Stroke selection_stroke;  // text and outline of selected items
    Rgba8 hyperlink;
    float window_corner_radius = 0, menu_corner_radius = 0;
    Shadow window_shadow, popup_shadow;
};

struct TextSizes {
    float heading = 20, body = 13, button = 13, small = 10, monospace = 13;
};

struct Spacing {
    ImVec2 item_spacing{8, 4};
    ImVec2 button_padding{4, 3};
    float interaction_height = 20;
    float window_margin = 8;
    float indent = 21;
    float icon_width = 14, icon_width_inner = 8;
};

struct Style {
    Visuals visuals;
    TextSizes text;
    Spacing spacing;
    float animation_time = 1.0f / 12.0f;
};

// The toolkit defaults of a theme that the workbench starts from.
Style default_style(bool light);

// A Dear ImGui style showing `style`: ImGui's own defaults for that theme with the model's values
// put into the matching slots.
ImGuiStyle to_imgui_style(const Style& style);

// Whether an ImGui style shows the light theme (its window fill is bright).
bool is_light(const ImGuiStyle& style);

// Theme colours that drawing code asks for by name.
ImU32 extreme_background();  // text fields, bar tracks
ImU32 selection_fill();      // selected and filled elements

}  // namespace workbench
