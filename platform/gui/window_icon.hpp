#pragma once
// The window's icon, drawn from the SVG file that the desktop shows for the application.

#include <SDL.h>

#include <expected>
#include <string_view>

#include "common/error.hpp"

namespace platform::gui {

// Rasterises `svg` at 64 × 64 pixels (gdk-pixbuf and its SVG loader) and gives it to the window.
std::expected<void, common::TextError> set_window_icon(SDL_Window* window, std::string_view svg);

}  // namespace platform::gui
