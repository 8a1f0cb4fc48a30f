#pragma once
// How many CPUs this process may keep busy: what the pools of worker threads are sized by, so
// that a process confined to a few CPUs of a large machine (taskset, a container's quota) starts
// as many workers as it can use and no more.

#include <optional>
#include <string_view>

namespace common {

// The CPUs of the process's affinity mask, bounded by the CPU quota of its cgroup where one is
// set; at least 1.
unsigned usable_cpus();

// The CPUs a cgroup's quota allows: `cpu.max` text of version 2 ("200000 100000", "max 100000")
// or version 1's quota and period in microseconds (`cpu.cfs_quota_us`, `cpu.cfs_period_us`).
// A part of a CPU counts as a whole one. None when there is no quota, or the text is not one.
std::optional<unsigned> cpus_of_cpu_max(std::string_view text);
std::optional<unsigned> cpus_of_quota(std::string_view quota_us, std::string_view period_us);

}  // namespace common
