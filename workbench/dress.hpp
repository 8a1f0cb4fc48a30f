#pragma once
// The warm theme: `dress` styles a GUI context for both themes at once.

#include <imgui.h>

#include "workbench/style.hpp"

namespace workbench::accent {

// A theme's default style warmed and set to the workbench's spacing and text sizes.
Style dressed_style(bool light, float strength);

// Both dressed themes, as the model and as ImGui styles.
struct DressedThemes {
    Style dark_model, light_model;
    ImGuiStyle dark, light;

    const Style& model(bool light_theme) const { return light_theme ? light_model : dark_model; }
    const ImGuiStyle& imgui(bool light_theme) const { return light_theme ? light : dark; }
};

// Dresses both themes and keeps them in `context` (freed with it; a later call replaces them).
// ImGui shows one style at a time: the one installed is the theme the context shows now (dark or
// light colours), and `show_theme` switches. Returns the themes as kept.
const DressedThemes& dress(ImGuiContext* context, float strength);

// The themes `dress` kept in `context`, or none before it was dressed.
const DressedThemes* dressed(ImGuiContext* context);

// Installs the kept theme for `light` as the context's style; false (and nothing changes) when the
// context was never dressed.
bool show_theme(ImGuiContext* context, bool light);

// The model of the theme `context` shows: its dressed model, or the toolkit defaults before
// `dress`.
Style shown_style(ImGuiContext* context);

// The height of buttons and tabs in the theme the current context shows.
float interaction_height();

}  // namespace workbench::accent
