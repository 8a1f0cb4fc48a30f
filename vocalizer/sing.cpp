#include "vocalizer/sing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "vocalizer/blend.hpp"
#include "vocalizer/glottis.hpp"
#include "vocalizer/normalize.hpp"
#include "vocalizer/presence.hpp"
#include "vocalizer/resonator.hpp"
#include "vocalizer/sample_count.hpp"
#include "vocalizer/white_noise.hpp"

namespace vocalizer::sing {
namespace {

using Values = std::array<float, Blend::size>;

// A resonator that recomputes its coefficients only when its setting changes: the same setting
// always gives the same coefficients, so skipping the work changes no sample.
class Tuned {
public:
    float band(float frequency, float bandwidth, float fs, float x) {
        if (changed(frequency, bandwidth)) filter_.tune(frequency, bandwidth, fs);
        return filter_.process(x);
    }
    float notch(float frequency, float bandwidth, float fs, float x) {
        if (changed(frequency, bandwidth)) filter_.tune_notch(frequency, bandwidth, fs);
        return filter_.process(x);
    }
    float lowpass(float frequency, float fs, float x) {
        if (changed(frequency, 0.0f)) filter_.tune_lowpass(frequency, fs);
        return filter_.process(x);
    }
    float highpass(float frequency, float fs, float x) {
        if (changed(frequency, 0.0f)) filter_.tune_highpass(frequency, fs);
        return filter_.process(x);
    }

private:
    bool changed(float frequency, float bandwidth) {
        // Compared by value: NaN never equals, so a NaN setting is always re-tuned.
        if (frequency == frequency_ && bandwidth == bandwidth_) return false;
        frequency_ = frequency;
        bandwidth_ = bandwidth;
        return true;
    }

    Resonator filter_;
    float frequency_ = std::numeric_limits<float>::quiet_NaN();
    float bandwidth_ = std::numeric_limits<float>::quiet_NaN();
};

bool is_stop(const Phoneme& p) {
    return p.kind() == PhonemeClass::Stop;
}

bool is_voiceless_stop(const Phoneme& p) {
    const Stop* s = p.as<Stop>();
    return s != nullptr && is_voiceless(*s);
}

// Sounds whose pitch is not heard: over their transitions they carry the neighbour's pitch.
bool is_unvoiced(const Phoneme& p) {
    if (p.kind() == PhonemeClass::Aspiration) return true;
    if (const Fricative* f = p.as<Fricative>()) return is_voiceless(*f);
    return is_voiceless_stop(p);
}

// Fricatives, stops and nasals change the tract quickly: their boundaries are short.
bool is_abrupt(const Phoneme& p) {
    if (p.kind() == PhonemeClass::Fricative || p.kind() == PhonemeClass::Stop) return true;
    const Sonorant* s = p.as<Sonorant>();
    return s != nullptr && (*s == Sonorant::M || *s == Sonorant::N || *s == Sonorant::Q);
}

// The two sides of one boundary: what the neighbour glides from (or to) and what this phoneme
// glides to (or from), after the voicing rules.
struct Sides {
    Values neighbour;
    Values own;
};

Sides boundary(const Blend& neighbour, const Blend& own) {
    const float nv = neighbour.w3 > 0.0f ? neighbour.w1 : std::fmax(neighbour.w1, own.w1);
    const float cv = own.w3 > 0.0f ? own.w1 : std::fmax(own.w1, nv);
    Blend n = neighbour;
    Blend b = own;
    n.w1 = nv;
    b.w1 = cv;
    // Formants only matter where there is voicing: the silent side takes the voiced side's.
    if (nv <= 0.0f && 0.0f < cv)
        n.formants = own.formants;
    else if (cv <= 0.0f && 0.0f < nv)
        b.formants = neighbour.formants;
    // Likewise the noise of a fully voiced side is never heard: it takes the other side's.
    if (nv >= 1.0f && 1.0f > cv)
        n.take_noise(own);
    else if (nv < 1.0f && 1.0f <= cv)
        b.take_noise(neighbour);
    return {n.values(), b.values()};
}

// A glide between two sets of values: from + (to - from) * u for each, the differences taken once.
class Glide {
public:
    Glide() = default;
    Glide(const Values& from, const Values& to) : from_(from) {
        for (std::size_t k = 0; k < Blend::size; ++k) step_[k] = to[k] - from[k];
    }
    void at(float u, Values& out) const {
        for (std::size_t k = 0; k < Blend::size; ++k) out[k] = from_[k] + step_[k] * u;
    }

private:
    Values from_{};
    Values step_{};
};

// The larger and the smaller of two values that are never NaN here (inlined, unlike fmax).
float larger(float a, float b) {
    return a < b ? b : a;
}
float smaller(float a, float b) {
    return b < a ? b : a;
}

// Samples of a transition: a share k of the note (0.12 across abrupt sounds or a word start, else
// 0.45), at least 30 ms, at most half the note.
std::size_t transition_length(bool abrupt, std::size_t n, std::size_t t30) {
    const float k = abrupt ? 0.12f : 0.45f;
    return std::min(std::max(sample_count(k * static_cast<float>(n)), t30), n / 2);
}

}  // namespace

std::vector<float> sing(std::span<const Note> notes, const Voice& voice, float fs) {
    const Voice v = voice.clamped();
    Glottis glottis(v, fs);
    WhiteNoise breath;  // A: aspiration in place of the source
    WhiteNoise hiss;    // B: frication
    Tuned notch, f1, f2, f3, noise_highpass, noise_lowpass, noise_peak;
    std::array<Resonator, 2> presence = presence_resonators(v.formant_scale, fs);

    const std::size_t t30 = sample_count(0.03f * fs);
    const std::size_t t28 = sample_count(0.028f * fs);
    const std::size_t t80 = sample_count(0.08f * fs);
    const float t_min = std::fmax(0.008f * fs, 1.0f);

    std::vector<std::size_t> lengths(notes.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        lengths[i] = sample_count(std::fmax(notes[i].duration, 0.0f) * fs);
        total += lengths[i];
    }
    std::vector<float> out;
    out.reserve(total);

    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Note& note = notes[i];
        const std::size_t n = lengths[i];
        if (n == 0) continue;
        const Phoneme& phoneme = note.phoneme;
        const Blend own = Blend::of(phoneme, v.formant_scale);
        const Values own_values = own.values();
        const Note* prev = i > 0 ? &notes[i - 1] : nullptr;
        const Note* next = i + 1 < notes.size() ? &notes[i + 1] : nullptr;

        Glide in;
        std::size_t t_in = 0;
        float u0 = 0.5f;
        if (prev != nullptr) {
            const Sides sides = boundary(Blend::of(prev->phoneme, v.formant_scale), own);
            in = Glide(sides.neighbour, sides.own);
            t_in = transition_length(
                is_abrupt(prev->phoneme) || is_abrupt(phoneme) || note.word_start, n, t30);
            if (is_stop(prev->phoneme)) u0 = 0.0f;
        }
        Glide out_glide;
        std::size_t t_out = 0;
        if (next != nullptr && !is_stop(phoneme)) {
            const Sides sides = boundary(Blend::of(next->phoneme, v.formant_scale), own);
            out_glide = Glide(sides.own, sides.neighbour);
            t_out = transition_length(
                is_abrupt(phoneme) || is_abrupt(next->phoneme) || next->word_start, n, t30);
        }
        // The burst of a stop over its last samples; a stop of fewer than two samples has none.
        const std::size_t burst =
            is_stop(phoneme) ? std::min(std::max(t28, std::size_t{1}), n / 2) : 0;
        const std::size_t tail =
            prev != nullptr && is_voiceless_stop(prev->phoneme) ? std::min(n / 2, t80) : 0;
        const bool unvoiced = is_unvoiced(phoneme);
        const auto nf = static_cast<float>(n);

        for (std::size_t j = 0; j < n; ++j) {
            const auto jf = static_cast<float>(j);
            Values p;
            float pitch = note.start_pitch + (note.end_pitch - note.start_pitch) * jf / nf;
            if (j < t_in) {
                const float u = u0 + (1.0f - u0) * jf / static_cast<float>(t_in);
                in.at(u, p);
                if (unvoiced) pitch = prev->end_pitch;
            } else if (j >= n - t_out) {
                const float w =
                    0.5f * static_cast<float>(j - (n - t_out)) / static_cast<float>(t_out);
                out_glide.at(w, p);
                if (unvoiced) pitch = next->start_pitch;
            } else {
                p = own_values;
            }
            if (j < tail) p[Blend::W2] = larger(p[Blend::W2], 1.0f - jf / static_cast<float>(tail));
            if (j >= n - burst) {
                const float rise = smaller(static_cast<float>(j - (n - burst)) / t_min, 1.0f);
                p = own_values;
                p[Blend::W1] = 0.55f * own.w1;
                p[Blend::W3] = larger(
                    own.w3, 0.6f * rise * static_cast<float>(n - j) / static_cast<float>(burst));
            }

            const float g = glottis.next(pitch, smaller(jf / fs / 0.4f, 1.0f));
            const float a = breath.draw();
            const float s = g + p[Blend::W2] * (a - g);

            const float notch_f = p[Blend::NotchFrequency];
            const float y =
                s + p[Blend::NotchOn] * (notch.notch(notch_f, 0.8f * notch_f, fs, s) - s);

            const float voiced =
                p[Blend::Gain1] * f1.band(p[Blend::F1], p[Blend::Bandwidth1], fs, y) +
                p[Blend::Gain2] * f2.band(p[Blend::F2], p[Blend::Bandwidth2], fs, y) +
                p[Blend::Gain3] * f3.band(p[Blend::F3], p[Blend::Bandwidth3], fs, y) +
                presence_gain_1 * presence[0].process(y) + presence_gain_2 * presence[1].process(y);

            const float b = hiss.draw();
            const float band = noise_lowpass.lowpass(
                p[Blend::NoiseHigh], fs, noise_highpass.highpass(p[Blend::NoiseLow], fs, b));
            const float peak = noise_peak.band(p[Blend::PeakCentre], p[Blend::PeakWidth], fs, band);
            const float noise = 0.35f * p[Blend::NoiseLevel] * (band + p[Blend::PeakLevel] * peak);

            // How far the glottis stands open pulses the noise (sin(pi phase / 0.6), else 0).
            const float open = glottis.openness();
            const float pulsed = noise * (1.0f - 0.8f * p[Blend::W4] * (1.0f - open));

            out.push_back(p[Blend::W3] * (p[Blend::W1] * voiced + (1.0f - p[Blend::W1]) * pulsed));
        }
    }

    const std::size_t m = out.size();
    const std::size_t fade_in = std::min(m, sample_count(0.012f * fs));
    for (std::size_t i = 0; i < fade_in; ++i)
        out[i] *= static_cast<float>(i) / static_cast<float>(fade_in);
    const std::size_t fade_out = std::min(m, sample_count(0.02f * fs));
    for (std::size_t k = 0; k < fade_out; ++k)
        out[m - 1 - k] *= static_cast<float>(k) / static_cast<float>(fade_out);
    normalize(out);
    return out;
}

}  // namespace vocalizer::sing
