/*
 * Checks format_time against a table: fractions of a second are cut, not rounded, and hours are
 * counted as minutes.
 */
#include "app/time_label.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

TEST(TimeLabel, ShowsWholeMinutesAndTwoDigitSeconds) {
    // Negative and NaN times both give "0:00".
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},  {5, "0:05"},     {5.999, "0:05"},
        {75, "1:15"}, {3600, "60:00"}, {3 * 3600 + 300, "185:00"},
        {-4, "0:00"}, {NAN, "0:00"},   {59.9999, "0:59"},
    };
    for (const auto& [seconds, label] : cases) EXPECT_EQ(format_time(seconds), label) << seconds;
}

}  // namespace
}  // namespace app
