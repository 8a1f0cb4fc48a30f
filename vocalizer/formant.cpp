/*
 * Looks up a vowel's resonances by its enum value, so the rows must follow the order of `Vowel`.
 * The frequencies are unscaled; `vowel` in blend.cpp applies the tract's scale.
 */
#include "vocalizer/formant.hpp"

#include <cstddef>

namespace vocalizer {

std::array<Formant, 3> vowel_formants(Vowel vowel) {
    // a e i o u @ ä ö ü
    static constexpr float table[9][3] = {
        {800, 1150, 2900}, {440, 1950, 2600}, {300, 2300, 3000},
        {470, 780, 2500},  {300, 850, 2250},  {500, 1500, 2500},
        {600, 1700, 2500}, {450, 1500, 2450}, {300, 1750, 2200},
    };
    const auto& f = table[static_cast<std::size_t>(vowel)];
    return {Formant{f[0], 80, 1.0f}, Formant{f[1], 90, 0.9f}, Formant{f[2], 120, 0.5f}};
}

}  // namespace vocalizer
