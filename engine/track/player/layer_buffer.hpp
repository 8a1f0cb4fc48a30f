#pragma once
// Allocation of the large sample buffers of a render. A five-minute stereo layer is over 100 MB;
// faulting that in as 4 KiB pages costs far more than rendering into it, so large buffers ask for
// transparent huge pages before their first touch.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace track::player {

// Asks the system to back the 2 MiB-aligned part of [data, data + bytes) with huge pages. Only a
// hint: it does nothing where the system declines, and must come before the memory is touched.
void advise_huge_pages(void* data, std::size_t bytes);

// Samples of an interleaved stereo buffer of `frames` frames.
constexpr std::uint64_t stereo_samples(std::uint64_t frames) {
    return frames * 2;
}

// Bytes of memory an interleaved stereo buffer of `frames` frames takes (saturating).
constexpr std::uint64_t stereo_buffer_bytes(std::uint64_t frames) {
    constexpr std::uint64_t per_frame = stereo_samples(1) * sizeof(float);
    return frames > UINT64_MAX / per_frame ? UINT64_MAX : frames * per_frame;
}

// `count` zero samples, allocated once at their final size (large ones on huge pages).
std::vector<float> zeroed_samples(std::size_t count);

}  // namespace track::player
