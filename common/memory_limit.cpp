/*
 * Takes the smallest of the physical memory and two process limits, unless an override is set. A
 * figure that is unknown or unlimited counts as UINT64_MAX and so drops out of the minimum.
 */
#include "common/memory_limit.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace common {
namespace {

// 0: no override.
std::atomic<std::uint64_t> override_bytes{0};

std::uint64_t physical_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return UINT64_MAX;  // unknown: only the limits count
    const auto p = static_cast<std::uint64_t>(pages);
    const auto size = static_cast<std::uint64_t>(page_size);
    // Divides to test for overflow before multiplying.
    return p > UINT64_MAX / size ? UINT64_MAX : p * size;
}

// The soft limit of a resource, or no bound when it is not set.
std::uint64_t soft_limit(int resource) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

std::uint64_t usable_memory() {
    if (const std::uint64_t forced = override_bytes.load(std::memory_order_relaxed); forced != 0)
        return forced;
    // With 8 GiB of memory, a 2 GiB address-space limit and no data limit, this gives 2 GiB.
    return std::min({physical_memory(), soft_limit(RLIMIT_AS), soft_limit(RLIMIT_DATA)});
}

// Keeps the figure it replaces, so nested overrides must end in reverse order for each to restore
// the right one.
MemoryLimitOverride::MemoryLimitOverride(std::uint64_t bytes)
    : previous_(override_bytes.exchange(bytes, std::memory_order_relaxed)) {}

MemoryLimitOverride::~MemoryLimitOverride() {
    override_bytes.store(previous_, std::memory_order_relaxed);
}

}  // namespace common
