/*
 * Writes each vertex as x, a space and y; curve_suffix is appended with no separator, so any space
 * before the curve must come from it.
 */
#include "engine/track/serialize/waves.hpp"

#include "engine/track/serialize/curves.hpp"
#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

void serialize_wave(const multisong::Wave& value, std::string& out) {
    for (const song::WavePoint& point : value.points) {
        out += trim_float(point.x);
        out += ' ';
        out += trim_float(point.y);
        out += curve_suffix(point.ease_in, point.ease_out);
        out += '\n';
    }
}

}  // namespace track::serialize
