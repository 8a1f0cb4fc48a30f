/*
 * Spells curve shapes and point lists as text for the note and layer writers.
 */
#include "engine/track/serialize/curves.hpp"

#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

// Each non-empty suffix brings its own leading space, so callers append it directly.
std::string_view curve_suffix(bool ease_in, bool ease_out) {
    if (ease_in && ease_out) return "";
    if (ease_in) return " ease-in";
    if (ease_out) return " ease-out";
    return " linear";
}

// Points (0, 0) with both eases and (1, -12) with neither give "0 0, 1 -12 linear".
std::string format_curve_points(const std::vector<song::WavePoint>& points) {
    std::string out;
    for (const song::WavePoint& p : points) {
        if (!out.empty()) out += ", ";
        out += trim_float(p.x);
        out += ' ';
        out += trim_float(p.y);
        out += curve_suffix(p.ease_in, p.ease_out);
    }
    return out;
}

}  // namespace track::serialize
