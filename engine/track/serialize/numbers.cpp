#include "engine/track/serialize/numbers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace track::serialize {

std::string plain_float(float x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    // Fixed notation without a precision is the shortest text that round-trips.
    std::array<char, 64> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string("NaN");
}

std::string trim_float(float x) {
    if (!std::isfinite(x) || x - std::trunc(x) != 0.0f) return plain_float(x);
    // Whole values beyond the 64-bit range keep their own digits: clamping them to the range's
    // limit would write a different number than the one held.
    constexpr float limit = 9223372036854775808.0f;  // 2^63
    if (x >= limit || x < -limit) return plain_float(x);
    return std::to_string(static_cast<std::int64_t>(x));
}

}  // namespace track::serialize
