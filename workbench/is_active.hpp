#pragma once
// Which area of the window the user is working in: the area last clicked, or, before any click,
// the hovered one.

#include "workbench/area.hpp"

namespace workbench {

bool is_active(const Area& area);

}  // namespace workbench
