#pragma once
// The voice's white noise: a 32-bit xorshift, the same sequence on every render.

#include <cstdint>

namespace vocalizer {

class WhiteNoise {
public:
    explicit WhiteNoise(std::uint32_t seed = 0x9E3779B9u) : state_(seed) {}

    // The next draw in -1..1: x ^= x << 13; x ^= x >> 17; x ^= x << 5, then x * 2^-32 * 2 - 1.
    float draw() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) * 0x1p-32f * 2.0f - 1.0f;
    }

private:
    std::uint32_t state_;
};

}  // namespace vocalizer
