#include "engine/synth/variation.hpp"

#include <cmath>

namespace synth {

float Variation::draw() {
    std::uint32_t h = state_ + 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x21F0AAADu;
    h ^= h >> 15;
    h *= 0x735A2D97u;
    h ^= h >> 15;
    state_ = h;
    // h / 2^32 is exact scaling of the rounded word; the doubling and shift are one rounding.
    const float unit = static_cast<float>(h) * 0x1p-32f;
    return std::fma(unit, 2.0f, -1.0f);
}

NoteVariation note_variation(std::uint32_t seed, float detune, float vol_jitter) {
    Variation variation(seed);
    const float first = variation.draw();
    const float second = variation.draw();
    return {detune * first, std::fma(second, vol_jitter, 1.0f)};
}

}  // namespace synth
