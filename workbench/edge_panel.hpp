#pragma once
// Panels along the edges of an area with fixed settings. A panel's identity combines the area's
// with its name, so the same name in different areas gives different panels.

#include <functional>
#include <optional>
#include <string_view>

#include "workbench/area.hpp"

namespace workbench {

enum class Side { Top, Bottom, Left, Right };

struct EdgePanel {
    ImGuiID id = 0;
    Side side = Side::Top;
    float default_size = 0;  // before the contents have been measured
    float min_size = 0;
    std::optional<float> max_size;  // none: no upper bound
    bool fits_contents = true;      // the size follows the contents (top and bottom)
    bool resizable = false;
    bool separator = true;

    // Takes the panel's strip from the free part of `area`, draws `contents` inside it and returns
    // the strip. A panel that fits its contents is sized by what they took in the previous frame;
    // a resizable one keeps the size its handle (a band over its inner edge) was dragged to.
    ImRect show(Area& area, const std::function<void()>& contents) const;
};

// Top and bottom panels fit their contents, at least 20 points high.
EdgePanel top(const Area& area, std::string_view name);
EdgePanel bottom(const Area& area, std::string_view name);
// Left and right panels are 200 points wide at first, resizable down to 96.
EdgePanel left(const Area& area, std::string_view name);
EdgePanel right(const Area& area, std::string_view name);

// The rest of the free part of `area`, with `contents` drawn inside; the area has no space left.
ImRect central(Area& area, std::string_view name, const std::function<void()>& contents);

// Inner margins of edge and central panels.
inline const ImVec2 panel_margin{8, 4};

// How far either side of a resizable panel's edge the pointer grabs it.
inline constexpr float resize_grab_radius = 4.0f;

}  // namespace workbench
