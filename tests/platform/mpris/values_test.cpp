// Conversions between the player's values and the bus interface's, and the reading of what a
// client writes into Volume and Rate.

#include "platform/mpris/values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace platform::mpris {
namespace {

// The largest value a signed 64-bit count can hold, about 9.22e18, and the expected result for
// times too long to represent.
constexpr std::int64_t max_us = std::numeric_limits<std::int64_t>::max();

TEST(Microseconds, FromSecondsRoundsToTheNearestAndSaturates) {
    struct Case {
        double seconds;
        std::int64_t us;
    };
    // Negative times and NaN give 0, while times that are too large saturate. 9.3e12 seconds would
    // be 9.3e18 microseconds, just above the limit of about 9.22e18, so that case sits close to
    // the edge.
    const Case cases[] = {
        {0.0, 0},
        {30.0, 30'000'000},
        {1.5, 1'500'000},
        {0.0000014, 1},  // rounds down
        {0.0000016, 2},  // rounds up
        {0.0000005, 1},  // half away from zero
        {0.0000004, 0},
        {3600.25, 3'600'250'000},
        {-0.001, 0},
        {-5.0, 0},
        {std::nan(""), 0},
        {9.3e12, max_us},  // beyond what 64 bits of microseconds hold
        {std::numeric_limits<double>::infinity(), max_us},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_microseconds(c.seconds), c.us) << "seconds " << c.seconds;
}

TEST(Microseconds, ToSecondsIsTheInverseOnWholeMicroseconds) {
    // The round trip is exact from zero upwards. -5'000'000 becomes -5.0 seconds, which
    // to_microseconds turns into 0, hence the separate expectation for negative values.
    for (std::int64_t us : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-5'000'000},
                            std::int64_t{30'000'000}, std::int64_t{123'456'789}})
        EXPECT_EQ(to_microseconds(to_seconds(us)), us < 0 ? 0 : us) << us;
    EXPECT_DOUBLE_EQ(to_seconds(-2'500'000), -2.5);
    EXPECT_DOUBLE_EQ(to_seconds(250'000), 0.25);
}

TEST(RateRequest, LimitsToTheAdvertisedRangeReadsZeroAsPauseAndIgnoresTheRest) {
    using Kind = RateRequest::Kind;
    struct Case {
        double value;
        RateRequest expected;
    };
    // Positive values are clamped into 0.25 to 4.0, so even 1e-9 sets 0.25 and does not pause.
    // Zero of either sign pauses, and negative values are ignored, not raised to the lower limit.
    // Pause and ignore are expected to come with the value 1.0.
    const Case cases[] = {
        {1.0, {Kind::set, 1.0}},
        {2.0, {Kind::set, 2.0}},
        {0.25, {Kind::set, 0.25}},  // both limits are inside
        {4.0, {Kind::set, 4.0}},
        {0.5, {Kind::set, 0.5}},
        {0.1, {Kind::set, 0.25}},
        {1e-9, {Kind::set, 0.25}},
        {4.0001, {Kind::set, 4.0}},
        {100.0, {Kind::set, 4.0}},
        {std::numeric_limits<double>::infinity(), {Kind::set, 4.0}},
        {0.0, {Kind::pause, 1.0}},
        {-0.0, {Kind::pause, 1.0}},
        {-1.0, {Kind::ignore, 1.0}},
        {std::nan(""), {Kind::ignore, 1.0}},
    };
    for (const Case& c : cases) EXPECT_EQ(rate_request(c.value), c.expected) << c.value;
}

TEST(VolumeRequest, LimitsToZeroToOneAndIgnoresNotANumber) {
    struct Case {
        double value;
        std::optional<double> expected;
    };
    // Unlike a rate, a negative volume is clamped to 0.0. Infinity still has an order and becomes
    // 1.0, but NaN has none and gives no value.
    const Case cases[] = {
        {0.0, 0.0},
        {0.5, 0.5},
        {1.0, 1.0},
        {0.05, 0.05},
        {1.7, 1.0},
        {-0.2, 0.0},
        {-1e9, 0.0},
        {std::numeric_limits<double>::infinity(), 1.0},
        {std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(volume_request(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace platform::mpris
