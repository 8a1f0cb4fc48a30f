#pragma once
// The counters behind AllocationWatch, for the other source files of a test program whose one
// file includes allocation_watch.hpp (which replaces operator new and delete to feed them).

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace allocation_watch {

inline thread_local bool watching = false;
inline thread_local std::size_t allocations = 0;
inline thread_local std::size_t frees = 0;

// Allocations of exactly this many bytes fail on every thread (0: none): a test's way to run one
// kind of buffer out of memory.
inline std::atomic<std::size_t> refused_size{0};

inline void* allocate(std::size_t size) {
    if (watching) ++allocations;
    if (size != 0 && size == refused_size.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

inline void release(void* p) noexcept {
    if (p != nullptr && watching) ++frees;
    std::free(p);
}

// Counts from zero on this thread for as long as it lives.
struct AllocationWatch {
    AllocationWatch() {
        allocations = 0;
        frees = 0;
        watching = true;
    }
    ~AllocationWatch() { watching = false; }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;
};

}  // namespace allocation_watch
