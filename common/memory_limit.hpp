#pragma once
// How much memory this process can expect to get: the figure a render checks its buffers against
// before it allocates them, so that a song too big for the machine fails with a message instead
// of ending the process.

#include <cstdint>

namespace common {

// Bytes the process can use at most: the smaller of the machine's physical memory and the
// process's address-space and data-size limits, where those are set. While a
// `MemoryLimitOverride` lives, its figure instead.
std::uint64_t usable_memory();

// Makes `usable_memory()` report `bytes` (above 0) for the life of the object, so that tests can
// try the limit with small songs, or lift it. Not for concurrent use by several tests at once.
class MemoryLimitOverride {
public:
    explicit MemoryLimitOverride(std::uint64_t bytes);
    ~MemoryLimitOverride();
    MemoryLimitOverride(const MemoryLimitOverride&) = delete;
    MemoryLimitOverride& operator=(const MemoryLimitOverride&) = delete;

private:
    std::uint64_t previous_;
};

}  // namespace common
