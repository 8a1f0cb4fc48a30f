#pragma once
// Setting up the GUI context once the window exists: the warm theme and the fonts it needs.

#include <imgui.h>

#include "platform/gui/fonts.hpp"
#include "workbench/dress.hpp"

namespace app {

// The workbench's warm theme at full strength, both themes kept in the context; the one shown is
// the dark theme ImGui starts with.
void configure_style(ImGuiContext* context);

// The fonts the window draws with: the theme's text sizes, the 16-point size of the transport
// glyphs and subtitles, and the symbols of the transport.
platform::gui::FontRequest font_request();

}  // namespace app
