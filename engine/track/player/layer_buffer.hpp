#pragma once
// Allocation of the large sample buffers of a render. A five-minute stereo layer is over 100 MB;
// faulting that in as 4 KiB pages costs far more than rendering into it, so large buffers ask for
// transparent huge pages before their first touch.

#include <cstddef>
#include <vector>

namespace track::player {

// Asks the system to back the 2 MiB-aligned part of [data, data + bytes) with huge pages. Only a
// hint: it does nothing where the system declines, and must come before the memory is touched.
void advise_huge_pages(void* data, std::size_t bytes);

// `count` zero samples, allocated once at their final size (large ones on huge pages).
std::vector<float> zeroed_samples(std::size_t count);

}  // namespace track::player
