#include "workbench/style.hpp"

#include "workbench/accent.hpp"

namespace workbench {
namespace {

ImGuiStyle imgui_defaults(bool light) {
    ImGuiStyle style;
    if (light)
        ImGui::StyleColorsLight(&style);
    else
        ImGui::StyleColorsDark(&style);
    return style;
}

WidgetVisuals widget(std::uint8_t bg, std::uint8_t weak_bg, Stroke outline, Rgba8 text,
                     float radius) {
    return {grey(bg), grey(weak_bg), outline, text, radius};
}

}  // namespace

Style default_style(bool light) {
    const ImGuiStyle imgui = imgui_defaults(light);
    Style style;
    Visuals& v = style.visuals;
    v.light = light;
    // ImGui's own widget fills are saturated blues; warming them (saturation 0.08) would turn the
    // hovered and pressed buttons almost white under white text. The defaults the workbench starts
    // from therefore use ImGui's text colours with grey fills, the panel fill being the grey that
    // the accent functions take as the theme's default.
    const Rgba8 text = from_imvec4(imgui.Colors[ImGuiCol_Text]);
    const float radius = imgui.FrameRounding;
    // ImGui draws frames without an outline by default; its border colour is kept for when one is
    // asked for.
    const Stroke outline{imgui.FrameBorderSize, from_imvec4(imgui.Colors[ImGuiCol_Border])};
    v.panel_fill = accent::default_panel_fill(light);
    if (light) {
        v.window_fill = grey(248);
        v.faint_bg = grey(242);
        v.extreme_bg = grey(255);
        v.noninteractive = widget(248, 248, outline, text, radius);
        v.inactive = widget(230, 230, outline, text, radius);
        v.hovered = widget(220, 220, outline, text, radius);
        v.pressed = widget(165, 165, outline, text, radius);
        v.open = widget(220, 235, outline, text, radius);
        v.selection_bg = {144, 190, 240, 255};
    } else {
        v.window_fill = grey(27);
        v.faint_bg = grey(32);
        v.extreme_bg = grey(10);
        v.noninteractive = widget(27, 27, outline, text, radius);
        v.inactive = widget(60, 60, outline, text, radius);
        v.hovered = widget(70, 70, outline, text, radius);
        v.pressed = widget(55, 55, outline, text, radius);
        v.open = widget(45, 27, outline, text, radius);
        v.selection_bg = {38, 79, 134, 255};
    }
    // ImGui shows selected items in the ordinary text colour, without an outline of their own.
    v.selection_stroke = {1.0f, text};
    v.hyperlink = from_imvec4(imgui.Colors[ImGuiCol_CheckMark]);
    v.window_corner_radius = imgui.WindowRounding;
    v.menu_corner_radius = imgui.PopupRounding;

    const float font_size = 13.0f;  // ImGui's built-in font
    style.text = {font_size, font_size, font_size, font_size, font_size};
    style.spacing.item_spacing = imgui.ItemSpacing;
    style.spacing.button_padding = imgui.FramePadding;
    style.spacing.interaction_height = font_size + 2 * imgui.FramePadding.y;
    style.spacing.window_margin = imgui.WindowPadding.x;
    style.spacing.indent = imgui.IndentSpacing;
    style.spacing.icon_width = font_size + 2 * imgui.FramePadding.y;
    style.spacing.icon_width_inner = font_size * 0.6f;
    style.animation_time = 0.0f;  // ImGui does not animate
    return style;
}

ImGuiStyle to_imgui_style(const Style& style) {
    const Visuals& v = style.visuals;
    ImGuiStyle s = imgui_defaults(v.light);
    ImVec4* c = s.Colors;
    c[ImGuiCol_WindowBg] = to_imvec4(v.panel_fill);
    c[ImGuiCol_PopupBg] = to_imvec4(v.window_fill);
    c[ImGuiCol_TableRowBgAlt] = to_imvec4(v.faint_bg);
    c[ImGuiCol_FrameBg] = to_imvec4(v.extreme_bg);
    c[ImGuiCol_Text] = to_imvec4(v.inactive.text);

    c[ImGuiCol_TitleBg] = to_imvec4(v.noninteractive.bg_fill);
    c[ImGuiCol_TitleBgCollapsed] = to_imvec4(v.noninteractive.weak_bg_fill);
    c[ImGuiCol_TableHeaderBg] = to_imvec4(v.noninteractive.bg_fill);
    c[ImGuiCol_Button] = to_imvec4(v.inactive.bg_fill);
    c[ImGuiCol_Tab] = to_imvec4(v.inactive.weak_bg_fill);
    c[ImGuiCol_ButtonHovered] = to_imvec4(v.hovered.bg_fill);
    c[ImGuiCol_FrameBgHovered] = to_imvec4(v.hovered.weak_bg_fill);
    c[ImGuiCol_HeaderHovered] = to_imvec4(v.hovered.bg_fill);
    c[ImGuiCol_TabHovered] = to_imvec4(v.hovered.bg_fill);
    c[ImGuiCol_ButtonActive] = to_imvec4(v.pressed.bg_fill);
    c[ImGuiCol_FrameBgActive] = to_imvec4(v.pressed.weak_bg_fill);
    c[ImGuiCol_HeaderActive] = to_imvec4(v.pressed.bg_fill);
    c[ImGuiCol_TitleBgActive] = to_imvec4(v.open.bg_fill);
    c[ImGuiCol_TabActive] = to_imvec4(v.open.bg_fill);
    c[ImGuiCol_TabUnfocusedActive] = to_imvec4(v.open.weak_bg_fill);

    c[ImGuiCol_Header] = to_imvec4(v.selection_bg);
    c[ImGuiCol_PlotHistogram] = to_imvec4(v.selection_bg);
    c[ImGuiCol_SliderGrab] = to_imvec4(v.selection_bg);
    c[ImGuiCol_SliderGrabActive] = to_imvec4(v.selection_bg);

    // ImGui has one outline for frames in every state: the inactive one, the look at rest.
    c[ImGuiCol_Border] = to_imvec4(v.inactive.bg_stroke.colour);
    s.FrameBorderSize = v.inactive.bg_stroke.width;

    s.FrameRounding = v.inactive.corner_radius;
    s.GrabRounding = v.inactive.corner_radius;
    s.TabRounding = v.inactive.corner_radius;
    s.WindowRounding = v.window_corner_radius;
    s.PopupRounding = v.menu_corner_radius;

    s.ItemSpacing = style.spacing.item_spacing;
    s.FramePadding = style.spacing.button_padding;
    s.WindowPadding = {style.spacing.window_margin, style.spacing.window_margin};
    s.IndentSpacing = style.spacing.indent;
    return s;
}

bool is_light(const ImGuiStyle& style) {
    const ImVec4& bg = style.Colors[ImGuiCol_WindowBg];
    return 0.2126f * bg.x + 0.7152f * bg.y + 0.0722f * bg.z > 0.5f;
}

ImU32 extreme_background() {
    return ImGui::GetColorU32(ImGuiCol_FrameBg);
}

ImU32 selection_fill() {
    return ImGui::GetColorU32(ImGuiCol_Header);
}

}  // namespace workbench
