#pragma once
// Conversions between the player's values and what the media-player bus interface carries, and
// the reading of what a client writes into the Volume and Rate properties.

#include <cstdint>
#include <optional>

namespace platform::mpris {

inline constexpr double minimum_rate = 0.25;
inline constexpr double maximum_rate = 4.0;

// Seconds to whole microseconds, rounded to the nearest; negative and NaN give 0, too large
// saturates.
std::int64_t to_microseconds(double seconds);
// Microseconds to seconds.
double to_seconds(std::int64_t microseconds);

// A client's write of Rate: a rate limited to minimum_rate..maximum_rate, a pause (a rate of 0,
// which the interface reads as Pause), or nothing for a negative or not-a-number value.
struct RateRequest {
    enum class Kind { set, pause, ignore } kind = Kind::ignore;
    double rate = 1.0;  // for `set`

    bool operator==(const RateRequest&) const = default;
};
RateRequest rate_request(double value);

// A client's write of Volume limited to 0..1 (negative counts as 0); nothing for not-a-number.
std::optional<double> volume_request(double value);

}  // namespace platform::mpris
