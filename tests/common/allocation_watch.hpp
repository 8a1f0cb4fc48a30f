#pragma once
// Counts every allocation and free made by the watching thread while an AllocationWatch lives:
// the audio thread must do neither. It replaces the global operator new and delete, so include
// it in exactly one source file of a test program.

#include <cstdlib>
#include <new>

#include "tests/common/allocation_counter.hpp"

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
