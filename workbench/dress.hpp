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
};

// Dresses both themes and installs the one that matches the context's current colours: ImGui has a
// single style rather than a dark and a light one, so the other is returned for the caller to keep.
DressedThemes dress(ImGuiContext* context, float strength);

}  // namespace workbench::accent
