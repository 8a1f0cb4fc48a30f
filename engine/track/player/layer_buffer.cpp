#include "engine/track/player/layer_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace track::player {
namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;

}  // namespace

void advise_huge_pages(void* data, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(huge_page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), static_cast<std::size_t>(last - first),
                  MADV_HUGEPAGE);
}

std::vector<float> zeroed_samples(std::size_t count) {
    std::vector<float> samples;
    // Reserved memory is not touched yet (large blocks come straight from mmap): advise it, then
    // zero it, which faults it in as huge pages.
    samples.reserve(count);
    advise_huge_pages(samples.data(), count * sizeof(float));
    samples.resize(count);
    return samples;
}

}  // namespace track::player
