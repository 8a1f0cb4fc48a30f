#pragma once
// The acoustic target of one phoneme: the frication noise (band, resonant peak and levels), the
// nasal anti-resonance, three formants, and the four weights that mix voicing, aspiration,
// loudness and the glottal pulsing of the noise. Sung phonemes glide from one blend to the next.

#include <array>
#include <cstddef>

#include "vocalizer/formant.hpp"
#include "vocalizer/phoneme.hpp"

namespace vocalizer::sing {

struct Blend {
    float noise_low = 0;        // Hz, low edge of the noise band
    float noise_high = 0;       // Hz, high edge
    float peak_centre = 0;      // Hz, resonant peak within the noise
    float peak_width = 0;       // Hz
    float peak_level = 0;       // share of the peak added to the band
    float noise_level = 0;      // gain of the whole frication noise
    float notch_frequency = 0;  // Hz, nasal anti-resonance
    float notch_on = 0;         // 0 off, 1 on (fractional while gliding)
    std::array<Formant, 3> formants{};
    float w1 = 0;  // voicing: the voiced path against the frication noise
    float w2 = 0;  // aspiration: white noise in place of the glottal source
    float w3 = 0;  // loudness of the whole
    float w4 = 0;  // glottal modulation of the frication noise

    // The target of a phoneme for a tract of `formant_scale` (which scales the formant
    // frequencies and a nasal's anti-resonance; noise bands stay put).
    static Blend of(const Phoneme& phoneme, float formant_scale);

    // The 21 values in a fixed order (noise band, peak, levels, notch, formants, weights; see
    // `Value`), for gliding between blends value by value.
    static constexpr std::size_t size = 21;
    enum Value : std::size_t {
        NoiseLow,
        NoiseHigh,
        PeakCentre,
        PeakWidth,
        PeakLevel,
        NoiseLevel,
        NotchFrequency,
        NotchOn,
        F1,
        Bandwidth1,
        Gain1,
        F2,
        Bandwidth2,
        Gain2,
        F3,
        Bandwidth3,
        Gain3,
        W1,
        W2,
        W3,
        W4,
    };
    using Values = std::array<float, size>;
    Values values() const;
    static Blend from_values(const Values& values);

    // Copies the noise settings (band edges, peak centre and width, peak level, noise level).
    void take_noise(const Blend& other);

    friend bool operator==(const Blend&, const Blend&) = default;
};

}  // namespace vocalizer::sing
