/*
 * Splits a number of seconds into minutes and a two-digit remainder, using integers once the value
 * is bounded.
 */
#include "app/time_label.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace app {

std::string format_time(double seconds) {
    std::uint64_t whole = 0;
    if (seconds > 0) {
        const double floored = std::floor(seconds);
        // Casting a double beyond the integer's range is undefined, so such values, infinity
        // included, saturate.
        whole = floored >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())
                    ? std::numeric_limits<std::uint64_t>::max()
                    : static_cast<std::uint64_t>(floored);
    }
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

}  // namespace app
