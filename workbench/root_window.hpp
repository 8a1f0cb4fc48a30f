#pragma once
// The window a program lays its panels out in: the main viewport's work area, without padding,
// rounding, border or decoration, not movable, keeping no settings, and never brought in front
// of what opens over it.

#include <imgui.h>

#include <functional>

#include "workbench/area.hpp"

namespace workbench {

// Draws the window called `name` for this frame with `extra` window flags added, and hands its
// area to `inside`.
void root_window(const char* name, ImGuiWindowFlags extra,
                 const std::function<void(Area&)>& inside);

}  // namespace workbench
