#pragma once
// The vowel formant table: three resonances per vowel that give it its colour.

#include <array>

#include "vocalizer/phoneme.hpp"

namespace vocalizer {

// One resonance of the vocal tract.
struct Formant {
    float frequency = 0;  // Hz
    float bandwidth = 0;  // Hz
    float gain = 0;

    friend bool operator==(const Formant&, const Formant&) = default;
};

// F1, F2 and F3 of the vowel for the unscaled ("male") tract. The bandwidths and gains are those
// of every vowel: 80 Hz and 1.0, 90 Hz and 0.9, 120 Hz and 0.5.
std::array<Formant, 3> vowel_formants(Vowel vowel);

}  // namespace vocalizer
