/*
 * Works out a CPU count from two limits and takes the smaller: the scheduler's affinity mask and
 * the CPU quota of the process's cgroup. The group's path comes from /proc/self/cgroup, and the
 * quota from one-line files under /sys/fs/cgroup, whose numbers are divided and rounded up to
 * whole CPUs. A quota that cannot be read or parsed is ignored, which leaves the affinity count.
 */
#include "common/usable_cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace common {
namespace {

// The digits must fill the text once trailing spaces and newlines are gone. "max", an empty text
// and a number too large for 64 bits all come out as none.
std::optional<std::int64_t> whole_number(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<unsigned> cpus_of(std::int64_t quota, std::int64_t period) {
    if (quota <= 0 || period <= 0) return std::nullopt;  // -1: no quota (version 1)
    // Rounds up by looking at the remainder, as adding to the quota first could overflow: 150000 /
    // 100000 is 1 with a remainder, so 2.
    const std::int64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
    // The upper bound keeps a huge quota from being cut off by the narrower type.
    return static_cast<unsigned>(std::clamp<std::int64_t>(cpus, 1, 1 << 20));
}

std::optional<std::string> read_small(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string text;
    std::getline(in, text);
    return text;
}

// Doubles the mask until the kernel accepts it. EINVAL is taken to mean that the mask is too small
// and leads to another try; other failures settle for 1 CPU.
unsigned affinity_cpus() {
    // The mask may be larger than the fixed cpu_set_t on machines with very many CPUs.
    for (int size = 1024; size <= (1 << 18); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) return 1;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        const int got = ::sched_getaffinity(0, bytes, set);
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (got == 0) return static_cast<unsigned>(std::max(count, 1));
        if (errno != EINVAL) return 1;
    }
    return 1;
}

// The tightest quota on the way from the process's cgroup up to the root: version 2's
// `cpu.max` at each level, or version 1's quota of the cpu controller's group.
std::optional<unsigned> cgroup_cpus() {
    std::ifstream self("/proc/self/cgroup");
    std::optional<unsigned> tightest;
    auto take = [&](std::optional<unsigned> cpus) {
        if (cpus && (!tightest || *cpus < *tightest)) tightest = cpus;
    };
    for (std::string line; std::getline(self, line);) {
        const std::size_t first = line.find(':');
        // Without a first colon, npos + 1 wraps to 0 and the search merely repeats; the next check
        // then drops the line.
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string group = line.substr(second + 1);
        // An empty controller field marks the version 2 entry, as in "0::/a/b".
        if (controllers.empty()) {
            // A limit on a parent group binds its children too, so each level is read: "/a/b",
            // then "/a", then the empty path, which is the mount itself.
            for (;;) {
                if (auto text = read_small("/sys/fs/cgroup" + group + "/cpu.max"))
                    take(cpus_of_cpu_max(*text));
                if (group.empty() || group == "/") break;
                group.erase(group.rfind('/'));
            }
        } else if (controllers == "cpu,cpuacct" || controllers == "cpuacct,cpu" ||
                   controllers == "cpu") {
            for (const std::string mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
                auto quota = read_small(mount + group + "/cpu.cfs_quota_us");
                auto period = read_small(mount + group + "/cpu.cfs_period_us");
                if (quota && period) {
                    take(cpus_of_quota(*quota, *period));
                    // Once one mount has supplied both files, the other name is not tried.
                    break;
                }
            }
        }
    }
    return tightest;
}

}  // namespace

std::optional<unsigned> cpus_of_cpu_max(std::string_view text) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = whole_number(text.substr(0, space));  // "max": none
    const auto period = whole_number(text.substr(space + 1));
    if (!quota || !period) return std::nullopt;
    return cpus_of(*quota, *period);
}

// A quota of -1 parses as a number here and is turned into none by cpus_of.
std::optional<unsigned> cpus_of_quota(std::string_view quota_us, std::string_view period_us) {
    const auto quota = whole_number(quota_us);
    const auto period = whole_number(period_us);
    if (!quota || !period) return std::nullopt;
    return cpus_of(*quota, *period);
}

unsigned usable_cpus() {
    unsigned cpus = affinity_cpus();
    if (const std::optional<unsigned> quota = cgroup_cpus()) cpus = std::min(cpus, *quota);
    return std::max(cpus, 1u);
}

}  // namespace common
