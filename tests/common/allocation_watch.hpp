#pragma once
// Counts every allocation and free made by the watching thread while an AllocationWatch lives:
// the audio thread must do neither. It replaces the global operator new and delete, so include
// it in exactly one source file of a test program.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace allocation_watch {

inline thread_local bool watching = false;
inline thread_local std::size_t allocations = 0;
inline thread_local std::size_t frees = 0;

inline void* allocate(std::size_t size) {
    if (watching) ++allocations;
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

void* operator new(std::size_t size) {
    return allocation_watch::allocate(size);
}
void* operator new[](std::size_t size) {
    return allocation_watch::allocate(size);
}
void operator delete(void* p) noexcept {
    allocation_watch::release(p);
}
void operator delete[](void* p) noexcept {
    allocation_watch::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    allocation_watch::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    allocation_watch::release(p);
}
// The library's temporary buffers (stable_sort) come from the nothrow form and go back through
// the plain delete above: both must be this file's.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocation_watch::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocation_watch::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    allocation_watch::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    allocation_watch::release(p);
}
