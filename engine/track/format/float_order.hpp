#pragma once
// The total order of 32-bit floats (-inf < ... < -0 < +0 < ... < +inf < NaN), for sorting notes
// and markers by beat without NaN breaking the sort's ordering requirement. Every NaN sorts as
// one value, last, whatever its sign and payload: the writer writes each as "NaN", and a
// document must sort the same after it is written and read back.

#include <bit>
#include <cstdint>

namespace track::format {

// A key whose unsigned order is the total order of the floats.
constexpr std::uint32_t total_order_key(float value) {
    if (value != value) return 0xFFFFFFFFu;  // NaN
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

constexpr bool total_order_less(float a, float b) {
    return total_order_key(a) < total_order_key(b);
}

}  // namespace track::format
