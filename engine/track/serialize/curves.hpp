#pragma once
// Curve shapes and point lists as the writer spells them.

#include <string>
#include <string_view>
#include <vector>

#include "engine/song/curve.hpp"

namespace track::serialize {

// " linear", " ease-in", " ease-out", or nothing for the default shape "ease".
std::string_view curve_suffix(bool ease_in, bool ease_out);

// Each point as "x y" (trimmed form) plus its curve suffix, joined with ", ".
std::string format_curve_points(const std::vector<song::WavePoint>& points);

}  // namespace track::serialize
