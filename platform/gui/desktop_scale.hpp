#pragma once
// How many pixels the desktop draws per point: GDK_SCALE when it is set (a whole number, as GTK
// reads it), else the X resource Xft.dpi over 96. Points stay points: the window, its layout and
// its texts are sized in points and drawn at this many pixels each.

#include <optional>
#include <string_view>

namespace platform::gui {

// The scale from the two settings as the desktop gives them (either may be absent); 1 when neither
// asks for more. Values below 1 or unreadable count as absent; at most 4.
float desktop_scale(std::optional<std::string_view> gdk_scale,
                    std::optional<std::string_view> xft_dpi);

// The scale of the running desktop: reads GDK_SCALE and, on X11, Xft.dpi.
float desktop_scale();

}  // namespace platform::gui
