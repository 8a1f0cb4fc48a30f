#include "engine/system/channel_map.hpp"

#include <algorithm>
#include <cstring>

namespace engine::system {

ChannelMap::ChannelMap(unsigned from, unsigned to) : from_(from), to_(to) {
    if (from_ == to_ || from_ == 0 || to_ == 0) return;
    gains_.assign(static_cast<std::size_t>(from_) * to_, 0.0f);
    auto gain = [&](unsigned out, unsigned in) -> float& { return gains_[out * from_ + in]; };
    if (to_ == 1) {
        for (unsigned in = 0; in < from_; ++in) gain(0, in) = 1.0f / static_cast<float>(from_);
    } else if (from_ == 1) {
        gain(0, 0) = 1.0f;
        gain(1, 0) = 1.0f;
    } else {
        // Shared channels keep their place; the rest are folded into the front pair at half
        // level. In the usual layouts channels 2 and 3 are centre and LFE (to both sides) and
        // the later ones come in left/right pairs.
        for (unsigned in = 0; in < std::min(from_, to_); ++in) gain(in, in) = 1.0f;
        for (unsigned in = to_; in < from_; ++in) {
            if (in < 4 || in % 2 == 0) gain(0, in) = 0.5f;
            if (in < 4 || in % 2 == 1) gain(1, in) = 0.5f;
        }
    }
}

void ChannelMap::apply(const float* in, float* out, std::size_t frames) const {
    if (from_ == to_) {
        std::memcpy(out, in, frames * from_ * sizeof(float));
        return;
    }
    if (from_ == 1 && to_ == 2) {
        for (std::size_t f = 0; f < frames; ++f) out[2 * f] = out[2 * f + 1] = in[f];
        return;
    }
    if (from_ == 2 && to_ == 1) {
        for (std::size_t f = 0; f < frames; ++f) out[f] = (in[2 * f] + in[2 * f + 1]) * 0.5f;
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        const float* src = in + f * from_;
        float* dst = out + f * to_;
        for (unsigned o = 0; o < to_; ++o) {
            const float* row = gains_.data() + static_cast<std::size_t>(o) * from_;
            float sum = 0.0f;
            for (unsigned i = 0; i < from_; ++i) sum += row[i] * src[i];
            dst[o] = sum;
        }
    }
}

}  // namespace engine::system
