/*
 * Checks how many processors the program counts as usable. The quota parsers are given plain
 * strings, so their cases need no control group to be set up. The other test narrows the real
 * affinity mask of its own thread, counts, and puts the mask back.
 */
#include "common/usable_cpus.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <optional>
#include <string_view>

namespace {

TEST(UsableCpus, QuotasCountWholeCpusRoundedUp) {
    // The quota is divided by the period and rounded up: 150000 / 100000 gives 2, and 1 / 100000
    // still gives 1. `max`, a number that is not positive, or anything but exactly two numbers
    // gives no limit.
    const struct {
        std::string_view text;
        std::optional<unsigned> cpus;
    } cpu_max[] = {
        {"max 100000", std::nullopt},
        {"200000 100000", 2u},
        {"150000 100000\n", 2u},
        {"50000 100000", 1u},
        {"1 100000", 1u},
        {"400000 50000", 8u},
        {"0 100000", std::nullopt},
        {"-1 100000", std::nullopt},
        {"200000 0", std::nullopt},
        {"200000", std::nullopt},
        {"", std::nullopt},
        {"lots 100000", std::nullopt},
        {"200000 100000 9", std::nullopt},
    };
    for (const auto& c : cpu_max) EXPECT_EQ(common::cpus_of_cpu_max(c.text), c.cpus) << c.text;

    // Here quota and period come as two texts, with or without a line break, and -1 stands for no
    // quota. 250000 / 100000 is 2.5 and gives 3.
    const struct {
        std::string_view quota, period;
        std::optional<unsigned> cpus;
    } version_one[] = {
        {"-1\n", "100000\n", std::nullopt},
        {"300000\n", "100000\n", 3u},
        {"250000", "100000", 3u},
        {"x", "100000", std::nullopt},
    };
    for (const auto& c : version_one)
        EXPECT_EQ(common::cpus_of_quota(c.quota, c.period), c.cpus) << c.quota;
}

// The count follows the affinity mask of the calling thread, as `taskset` sets it for a process.
TEST(UsableCpus, FollowTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const unsigned in_mask = static_cast<unsigned>(CPU_COUNT(&all));
    EXPECT_GE(common::usable_cpus(), 1u);
    // The mask is only an upper limit, as a quota may lower the count further.
    EXPECT_LE(common::usable_cpus(), in_mask);

    // CPU 0 may lie outside the mask, so the first one allowed is looked up.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned confined = common::usable_cpus();
    // The mask is restored before the count is judged, so that a failed check cannot leave later
    // tests confined to one CPU.
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(confined, 1u);
}

}  // namespace
