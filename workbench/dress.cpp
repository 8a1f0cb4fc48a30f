/*
 * Builds a dark and a light theme, converts both to ImGui styles and stores them in a hook on the
 * GUI context. `dress` fills or replaces that store and then calls `show_theme`, which copies one
 * of the two into the context's live style. Which theme is showing is not recorded separately: it
 * is worked out from the live style with `is_light`, and `shown_style` and `interaction_height`
 * pick their model the same way. Before `dress` has run, the lookups fall back to defaults.
 */
#include "workbench/dress.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <memory>

#include "workbench/accent.hpp"

namespace workbench::accent {
namespace {

// Replaces hue and saturation outright but shifts the existing value, so lighter and darker
// surfaces keep their order unless the clamp flattens them. Alpha passes through.
Rgba8 warm(Rgba8 colour, float saturation, float value_shift) {
    Hsva hsv = to_hsva(colour);
    hsv.h = warm_hue;
    hsv.s = saturation;
    hsv.v = std::clamp(hsv.v + value_shift, 0.0f, 1.0f);
    return to_rgba8(hsv);
}

// The dressed themes live with the GUI context: owned by a context hook that frees them when the
// context is destroyed, and found again by the hook's owner key.
ImGuiID themes_key() {
    static const ImGuiID key = ImHashStr("workbench::accent::dress");
    return key;
}

void free_themes(ImGuiContext*, ImGuiContextHook* hook) {
    delete static_cast<DressedThemes*>(hook->UserData);
    hook->UserData = nullptr;
}

ImGuiContextHook* themes_hook(ImGuiContext& context) {
    // The null check skips a hook whose themes `free_themes` has already deleted.
    for (ImGuiContextHook& hook : context.Hooks)
        if (hook.Owner == themes_key() && hook.Type == ImGuiContextHookType_Shutdown &&
            hook.UserData != nullptr)
            return &hook;
    return nullptr;
}

Rgba8 raise_value(Rgba8 colour, float by) {
    Hsva hsv = to_hsva(colour);
    hsv.v = std::min(hsv.v + by, 1.0f);
    return to_rgba8(hsv);
}

}  // namespace

Style dressed_style(bool light, float strength) {
    // Comparing with NaN is false, so the negated test sends NaN to 0 along with negative numbers;
    // `std::min` alone would not.
    if (!(strength >= 0.0f)) strength = 0.0f;  // NaN too
    strength = std::min(strength, 1.0f);
    Style style = default_style(light);
    Visuals& v = style.visuals;
    // Saturation runs from 0.03 at strength 0 to 0.08 at strength 1.
    const float w = 0.03f + 0.05f * strength;
    // The light theme is darkened a little and the dark one lifted.
    const float shift = light ? -0.02f : 0.05f;
    v.panel_fill = warm(v.panel_fill, w, shift);
    v.window_fill = warm(v.window_fill, w, shift);
    v.faint_bg = warm(v.faint_bg, w, shift);
    v.extreme_bg = warm(v.extreme_bg, w, shift);
    for (WidgetVisuals* state : {&v.noninteractive, &v.inactive, &v.hovered, &v.pressed, &v.open}) {
        state->corner_radius = 6.0f;
        state->bg_fill = warm(state->bg_fill, w, shift);
        state->weak_bg_fill = warm(state->weak_bg_fill, w, shift);
        if (!light) state->text = raise_value(state->text, 0.2f);
    }
    v.window_corner_radius = 7.0f;
    v.menu_corner_radius = 6.0f;
    const Shadow shadow{{0, 2}, 8, 0, {0, 0, 0, 48}};
    v.window_shadow = shadow;
    v.popup_shadow = shadow;

    style.text = {.heading = 18, .body = 14, .button = 14, .small = 11.5f, .monospace = 13};
    style.spacing.item_spacing = {8, 4};
    style.spacing.button_padding = {7, 3};
    style.spacing.interaction_height = 24;
    style.spacing.window_margin = 10;
    style.spacing.indent = 18;
    style.spacing.icon_width = 18;
    style.spacing.icon_width_inner = 10.8f;
    style.animation_time = 0.12f;
    return style;
}

const DressedThemes& dress(ImGuiContext* context, float strength) {
    auto themes = std::make_unique<DressedThemes>();
    themes->dark_model = dressed_style(false, strength);
    themes->light_model = dressed_style(true, strength);
    themes->dark = to_imgui_style(themes->dark_model);
    themes->light = to_imgui_style(themes->light_model);
    ImGuiContextHook* hook = themes_hook(*context);
    if (hook != nullptr) {
        // Replacing the themes ends the old object, so references and pointers from earlier
        // `dress` or `dressed` calls must not be used after this.
        delete static_cast<DressedThemes*>(hook->UserData);
        hook->UserData = themes.release();
    } else {
        ImGuiContextHook fresh;
        fresh.Type = ImGuiContextHookType_Shutdown;
        fresh.Owner = themes_key();
        fresh.Callback = free_themes;
        fresh.UserData = themes.release();
        // ImGui copies the hook into its own list, so the local may go out of scope; the stored
        // copy is then looked up again.
        ImGui::AddContextHook(context, &fresh);
        hook = themes_hook(*context);
    }
    const auto& kept = *static_cast<const DressedThemes*>(hook->UserData);
    // Runs after the new themes are in the hook, since `show_theme` reads them from there. Testing
    // the live style keeps a dark context dark and a light one light.
    show_theme(context, is_light(context->Style));
    return kept;
}

const DressedThemes* dressed(ImGuiContext* context) {
    const ImGuiContextHook* hook = themes_hook(*context);
    return hook != nullptr ? static_cast<const DressedThemes*>(hook->UserData) : nullptr;
}

bool show_theme(ImGuiContext* context, bool light) {
    const DressedThemes* themes = dressed(context);
    if (themes == nullptr) return false;
    // What the window set in the style for its renderer belongs to the context, not to a theme.
    const bool lines_use_texture = context->Style.AntiAliasedLinesUseTex;
    // Overwrites the whole style. Call it with nothing pushed on ImGui's style stacks: a later pop
    // would bring back values of the previous theme.
    context->Style = themes->imgui(light);
    context->Style.AntiAliasedLinesUseTex = lines_use_texture;
    return true;
}

Style shown_style(ImGuiContext* context) {
    const bool light = is_light(context->Style);
    if (const DressedThemes* themes = dressed(context)) return themes->model(light);
    return default_style(light);
}

float interaction_height() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    // Reads the model rather than the live style, so pushed style variables do not change the
    // height once the context is dressed.
    if (const DressedThemes* themes = dressed(context))
        return themes->model(is_light(context->Style)).spacing.interaction_height;
    return ImGui::GetFrameHeight();
}

}  // namespace workbench::accent
