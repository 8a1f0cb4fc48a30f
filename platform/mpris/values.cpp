/*
 * Stateless conversions that settle NaN and out-of-range doubles before they reach an integer cast
 * or the player.
 */
#include "platform/mpris/values.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::mpris {

std::int64_t to_microseconds(double seconds) {
    // Written as a negation because NaN fails every comparison and so ends up here too.
    if (!(seconds > 0.0)) return 0;
    const double us = std::round(seconds * 1e6);
    // 2^63 is exact in a double; anything from there on does not fit.
    if (us >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(us);
}

double to_seconds(std::int64_t microseconds) {
    return static_cast<double>(microseconds) / 1e6;
}

RateRequest rate_request(double value) {
    if (std::isnan(value) || value < 0.0) return {};
    // Tested before the clamp, which would turn 0 into minimum_rate and lose the pause.
    if (value == 0.0) return {RateRequest::Kind::pause, 1.0};
    return {RateRequest::Kind::set, std::clamp(value, minimum_rate, maximum_rate)};
}

std::optional<double> volume_request(double value) {
    if (std::isnan(value)) return std::nullopt;
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace platform::mpris
