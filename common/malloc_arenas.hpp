#pragma once
// The C library gives threads that allocate at the same time malloc arenas of their own, up to
// eight per CPU of the machine, and each arena reserves 64 MiB of address space. A command with
// many threads (render's pools, its file writers) would then reserve more the more cores the
// machine has, and fail under an address-space limit that a small machine passes. The programs
// bound the arenas to a fixed count when they start, so that what they need does not depend on
// the machine.

namespace common {

// Arenas at most: enough that workers seldom wait for one another's allocations.
inline constexpr int max_malloc_arenas = 8;

// Applies that bound to the process; call before starting threads.
void bound_malloc_arenas();

}  // namespace common
