/*
 * Renders one steady vowel. Each glottal sample goes through three formant filters and two
 * presence filters side by side, and their weighted sum is stored; the fades and then the
 * normalising work on the finished buffer. Since the vowel does not change, the filters are tuned
 * once before the loop.
 */
#include "vocalizer/synthesize.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "vocalizer/formant.hpp"
#include "vocalizer/glottis.hpp"
#include "vocalizer/normalize.hpp"
#include "vocalizer/presence.hpp"
#include "vocalizer/resonator.hpp"
#include "vocalizer/sample_count.hpp"

namespace vocalizer {

std::vector<float> synthesize_voice(Vowel vowel, float pitch, float duration, float sample_rate,
                                    const Voice& voice) {
    const Voice v = voice.clamped();
    const std::array<Formant, 3> formants = vowel_formants(vowel);
    std::array<Resonator, 3> filters;
    // The voice scales the formant frequency but not its bandwidth.
    for (std::size_t k = 0; k < 3; ++k)
        filters[k] =
            Resonator(formants[k].frequency * v.formant_scale, formants[k].bandwidth, sample_rate);
    std::array<Resonator, 2> presence = presence_resonators(v.formant_scale, sample_rate);
    Glottis glottis(v, sample_rate);

    // The fmax turns a negative or NaN duration into 0, and the fraction is dropped: 0.01 s at
    // 22050 Hz is 220.5 and gives 220 samples.
    const std::size_t n = sample_count(std::fmax(duration, 0.0f) * sample_rate);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float vibrato = std::fmin(static_cast<float>(i) / sample_rate / 0.4f, 1.0f);
        const float s = glottis.next(pitch, vibrato);
        float y = 0;
        for (std::size_t k = 0; k < 3; ++k) y += formants[k].gain * filters[k].process(s);
        y += presence_gain_1 * presence[0].process(s) + presence_gain_2 * presence[1].process(s);
        out[i] = y;
    }

    // Half the samples at most, so the two fades never overlap; with 10 samples each covers no
    // more than 5. With fewer than two samples both lengths are 0 and neither loop divides.
    const std::size_t fade_in = std::min(n / 2, sample_count(0.012f * sample_rate));
    for (std::size_t i = 0; i < fade_in; ++i)
        out[i] *= static_cast<float>(i) / static_cast<float>(fade_in);
    const std::size_t fade_out = std::min(n / 2, sample_count(0.025f * sample_rate));
    for (std::size_t k = 0; k < fade_out; ++k)
        out[n - 1 - k] *= static_cast<float>(k) / static_cast<float>(fade_out);
    // Runs after the fades so that the peak is measured on the signal as returned.
    normalize(out);
    return out;
}

std::vector<float> synthesize(Vowel vowel, float pitch, float duration, float sample_rate) {
    return synthesize_voice(vowel, pitch, duration, sample_rate, Voice::male());
}

}  // namespace vocalizer
