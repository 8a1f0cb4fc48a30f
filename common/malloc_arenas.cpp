#include "common/malloc_arenas.hpp"

#include <malloc.h>

namespace common {

void bound_malloc_arenas() {
    // Only an advice: where the C library has no such setting, the call does nothing.
    ::mallopt(M_ARENA_MAX, max_malloc_arenas);
}

}  // namespace common
