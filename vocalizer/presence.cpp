/*
 * Centre frequencies follow formant_scale while the bandwidths stay fixed, so scaling also changes
 * each filter's Q.
 */
#include "vocalizer/presence.hpp"

namespace vocalizer {

std::array<Resonator, 2> presence_resonators(float formant_scale, float sample_rate) {
    return {Resonator(3400.0f * formant_scale, 200.0f, sample_rate),
            Resonator(4500.0f * formant_scale, 250.0f, sample_rate)};
}

}  // namespace vocalizer
