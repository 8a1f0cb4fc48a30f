#include "engine/track/serialize/tunings.hpp"

#include <cmath>

#include "engine/track/format/tunings.hpp"
#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

void serialize_tuning(const song::Tuning& value, std::string& out) {
    // Not-a-number counts as a period other than 2, so it is written.
    if (!(std::fabs(value.period - 2.0f) <= 1.1920929e-7f)) {
        out += "period ";
        out += trim_float(value.period);
        out += '\n';
    } else if (const auto steps = format::equal_steps(value);
               steps && *steps <= format::max_equal_steps) {
        // Larger equal divisions stay ratio lines: "equal" would not read them back.
        out += "equal ";
        out += std::to_string(*steps);
        out += '\n';
        return;
    }
    for (std::size_t i = 0; i < value.ratios.size(); ++i) {
        if (i > 0) out += ' ';
        out += trim_float(value.ratios[i]);
    }
    out += '\n';
}

}  // namespace track::serialize
