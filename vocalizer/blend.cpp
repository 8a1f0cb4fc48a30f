/*
 * Builds the acoustic target of a phoneme from tables of constants, and converts a target to a
 * flat array of floats and back. `Blend::of` picks a builder by the kind of phoneme; each builder
 * starts from `with_noise`, sets the three formants and ends with the four weights. The formant
 * scale stretches the resonances and a nasal's notch, while the noise bands keep their
 * frequencies. Table rows are found by enum value without a bounds check, so they must stay in the
 * order of the enumerators.
 */
#include "vocalizer/blend.hpp"

#include <variant>

namespace vocalizer::sing {
namespace {

// The tables below fill this by position, so reordering the fields would silently change every
// sound.
struct Noise {
    float low, high, peak, width, peak_level, level;
};

// Every vowel, h and the sonorants rustle the same way.
constexpr Noise vowel_noise = {600, 4500, 1800, 2500, 0.2f, 0.3f};

Blend with_noise(const Noise& noise) {
    Blend b;
    b.noise_low = noise.low;
    b.noise_high = noise.high;
    b.peak_centre = noise.peak;
    b.peak_width = noise.width;
    b.peak_level = noise.peak_level;
    b.noise_level = noise.level;
    // The notch is off but keeps a frequency in mid-range, so a glide into n at scale 1 moves it
    // from 1500 to 1800 Hz, not up from 0.
    b.notch_frequency = 1500;
    b.notch_on = 0;
    return b;
}

void weights(Blend& b, float w1, float w2, float w3, float w4) {
    b.w1 = w1;
    b.w2 = w2;
    b.w3 = w3;
    b.w4 = w4;
}

Blend vowel(Vowel v, float scale) {
    Blend b = with_noise(vowel_noise);
    b.formants = vowel_formants(v);
    // Only the frequency is scaled: at scale 1.2, F1 of a moves from 800 to 960 Hz and its
    // bandwidth stays 80 Hz.
    for (Formant& f : b.formants) f.frequency *= scale;
    weights(b, 1, 0, 1, 0);
    return b;
}

Blend aspiration(float scale) {
    Blend b = with_noise(vowel_noise);
    // The same resonances as the vowel a in `vowel_formants`, repeated by hand; w2 = 1 then
    // excites them with white noise in place of the glottal source.
    b.formants = {Formant{800 * scale, 80, 1.0f}, Formant{1150 * scale, 90, 0.9f},
                  Formant{2900 * scale, 120, 0.5f}};
    weights(b, 1, 1, 0.8f, 0);
    return b;
}

Blend sonorant(Sonorant s, float scale) {
    struct Row {
        float f1, bw1, f2, bw2, g2, f3, bw3, g3, notch;
        bool nasal;
        float w3;
    };
    // m n l r j q
    static constexpr Row rows[] = {
        {250, 90, 650, 250, 0.18f, 2200, 350, 0.05f, 1000, true, 0.65f},
        {250, 100, 1600, 250, 0.15f, 2600, 350, 0.08f, 1800, true, 0.65f},
        {360, 90, 1300, 150, 0.45f, 2800, 200, 0.2f, 0, false, 1},
        {350, 100, 1150, 150, 0.5f, 1600, 180, 0.45f, 0, false, 1},
        {300, 90, 2200, 150, 0.5f, 2900, 200, 0.25f, 0, false, 1},
        {250, 100, 2000, 300, 0.12f, 2600, 350, 0.08f, 2800, true, 0.65f},
    };
    const Row& r = rows[static_cast<std::size_t>(s)];
    Blend b = with_noise(vowel_noise);
    b.formants = {Formant{r.f1 * scale, r.bw1, 1.0f}, Formant{r.f2 * scale, r.bw2, r.g2},
                  Formant{r.f3 * scale, r.bw3, r.g3}};
    // Only m, n and q take their notch from the table. The 0 in the rows of l, r and j is never
    // read; they keep the default of `with_noise`.
    if (r.nasal) {
        b.notch_frequency = r.notch * scale;
        b.notch_on = 1;
    }
    weights(b, 1, 0, r.w3, 0);
    return b;
}

// F1 and the bandwidths and gains that fricatives and stops share, by voicing.
void obstruent_formants(Blend& b, bool voiceless, float f2, float f3, float scale) {
    // A voiced obstruent gets a lower F1 and wider, weaker upper formants: F2 has a gain of 0.2
    // over 250 Hz, against 0.4 over 150 Hz when voiceless.
    if (voiceless)
        b.formants = {Formant{250 * scale, 120, 0.8f}, Formant{f2 * scale, 150, 0.4f},
                      Formant{f3 * scale, 250, 0.15f}};
    else
        b.formants = {Formant{180 * scale, 80, 1.0f}, Formant{f2 * scale, 250, 0.2f},
                      Formant{f3 * scale, 400, 0.1f}};
}

Blend fricative(Fricative f, float scale) {
    struct Row {
        float f2, f3;
        Noise noise;
    };
    // s c f x y z w v
    static constexpr Row rows[] = {
        {1750, 2650, {4500, 9500, 6500, 1200, 1.2f, 0.7f}},
        {1950, 2650, {2000, 5500, 2400, 600, 1.4f, 0.8f}},
        {1000, 2300, {600, 4500, 1800, 2500, 0.2f, 0.3f}},
        {1400, 2400, {1200, 2600, 1800, 500, 1.0f, 0.4f}},
        {1600, 2600, {1000, 7000, 5000, 3500, 0.15f, 0.22f}},
        {1750, 2650, {4500, 9500, 6500, 1200, 1.2f, 0.7f}},
        {1000, 2300, {600, 4500, 1800, 2500, 0.2f, 0.3f}},
        {1600, 2600, {1000, 7000, 5000, 3500, 0.15f, 0.22f}},
    };
    const Row& r = rows[static_cast<std::size_t>(f)];
    Blend b = with_noise(r.noise);
    // The rows of z, w and v repeat those of s, f and y, so voicing alone separates each pair,
    // through the formants and the weights.
    const bool voiceless = is_voiceless(f);
    obstruent_formants(b, voiceless, r.f2, r.f3, scale);
    // Voiceless fricatives are pure noise (w1 = 0). Voiced ones mix in 0.3 of the voiced path and
    // let the glottis pulse the noise.
    if (voiceless)
        weights(b, 0, 0, 1, 0);
    else
        weights(b, 0.3f, 0, 1, 1);
    return b;
}

Blend stop(Stop s, float scale) {
    struct Row {
        float f2, f3, low, high, peak, width, peak_level;
    };
    // p/b, t/d, k/g
    static constexpr Row rows[] = {
        {900, 2300, 300, 2500, 800, 900, 0.8f},
        {1800, 2600, 3200, 7000, 4500, 1200, 0.8f},
        {2200, 2400, 1000, 4500, 1900, 800, 1.2f},
    };
    // Relies on the voiced stops following the voiceless ones in the same order: d has the value
    // 4, and 4 % 3 = 1 is the row of t.
    const Row& r = rows[static_cast<std::size_t>(s) % 3];
    Blend b = with_noise({r.low, r.high, r.peak, r.width, r.peak_level, 1.0f});
    const bool voiceless = is_voiceless(s);
    obstruent_formants(b, voiceless, r.f2, r.f3, scale);
    // With w3 = 0 the closure of a voiceless stop is silent, yet its noise settings are still
    // filled in. A voiced stop hums on at a loudness of 0.3.
    if (voiceless)
        weights(b, 0, 0, 0, 0);
    else
        weights(b, 1, 0, 0.3f, 0);
    return b;
}

}  // namespace

Blend Blend::of(const Phoneme& phoneme, float formant_scale) {
    return std::visit(
        [formant_scale](auto member) -> Blend {
            using T = decltype(member);
            // `member` is taken by value, so T is the bare enum type and these comparisons can
            // match. Whatever matches none of them is treated as aspiration.
            if constexpr (std::is_same_v<T, Vowel>)
                return vowel(member, formant_scale);
            else if constexpr (std::is_same_v<T, Sonorant>)
                return sonorant(member, formant_scale);
            else if constexpr (std::is_same_v<T, Fricative>)
                return fricative(member, formant_scale);
            else if constexpr (std::is_same_v<T, Stop>)
                return stop(member, formant_scale);
            else
                return aspiration(formant_scale);
        },
        phoneme.value());
}

Blend::Values Blend::values() const {
    // The order must agree with `Blend::Value` and with the indices in `from_values`; all entries
    // are floats, so the compiler can't catch a swap.
    return {noise_low,
            noise_high,
            peak_centre,
            peak_width,
            peak_level,
            noise_level,
            notch_frequency,
            notch_on,
            formants[0].frequency,
            formants[0].bandwidth,
            formants[0].gain,
            formants[1].frequency,
            formants[1].bandwidth,
            formants[1].gain,
            formants[2].frequency,
            formants[2].bandwidth,
            formants[2].gain,
            w1,
            w2,
            w3,
            w4};
}

// The inverse of `values`: a blend that goes through both comes back equal.
Blend Blend::from_values(const Values& v) {
    Blend b;
    b.noise_low = v[0];
    b.noise_high = v[1];
    b.peak_centre = v[2];
    b.peak_width = v[3];
    b.peak_level = v[4];
    b.noise_level = v[5];
    b.notch_frequency = v[6];
    b.notch_on = v[7];
    b.formants = {Formant{v[8], v[9], v[10]}, Formant{v[11], v[12], v[13]},
                  Formant{v[14], v[15], v[16]}};
    b.w1 = v[17];
    b.w2 = v[18];
    b.w3 = v[19];
    b.w4 = v[20];
    return b;
}

// Leaves the notch, formants and weights alone, so a blend can borrow another's noise and keep its
// own resonances.
void Blend::take_noise(const Blend& other) {
    noise_low = other.noise_low;
    noise_high = other.noise_high;
    peak_centre = other.peak_centre;
    peak_width = other.peak_width;
    peak_level = other.peak_level;
    noise_level = other.noise_level;
}

}  // namespace vocalizer::sing
