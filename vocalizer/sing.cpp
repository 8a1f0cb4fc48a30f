/*
 * Renders a phrase sample by sample. For each note an Articulation fills the blend values and the
 * pitch; these steer a voiced path (glottis or breath noise through notch, formants and presence)
 * and a noise path (hiss through high-pass, low-pass and peak), which are then mixed. Sources and
 * filters outlive the single note, so their state runs on across boundaries. Fades and normalising
 * need the finished phrase and come last.
 */
#include "vocalizer/sing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "vocalizer/articulation.hpp"
#include "vocalizer/blend.hpp"
#include "vocalizer/glottis.hpp"
#include "vocalizer/normalize.hpp"
#include "vocalizer/presence.hpp"
#include "vocalizer/resonator.hpp"
#include "vocalizer/sample_count.hpp"
#include "vocalizer/white_noise.hpp"

namespace vocalizer::sing {
namespace {

// A resonator that recomputes its coefficients only when its setting changes: the same setting
// always gives the same coefficients, so skipping the work changes no sample.
class Tuned {
public:
    // The remembered setting covers neither the filter design nor fs, so one Tuned object must
    // keep to one of these four methods and one sample rate; otherwise stale coefficients would
    // stay in use.
    float band(float frequency, float bandwidth, float fs, float x) {
        if (changed(frequency, bandwidth)) filter_.tune(frequency, bandwidth, fs);
        return filter_.process(x);
    }
    float notch(float frequency, float bandwidth, float fs, float x) {
        if (changed(frequency, bandwidth)) filter_.tune_notch(frequency, bandwidth, fs);
        return filter_.process(x);
    }
    float lowpass(float frequency, float fs, float x) {
        // The constant 0 stands in for the unused bandwidth, leaving the frequency alone to
        // decide.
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
    // Starting from NaN forces the first call to tune; an untuned filter has zero coefficients and
    // would give silence.
    float frequency_ = std::numeric_limits<float>::quiet_NaN();
    float bandwidth_ = std::numeric_limits<float>::quiet_NaN();
};

}  // namespace

std::vector<float> sing(std::span<const Note> notes, const Voice& voice, float fs) {
    const Voice v = voice.clamped();
    Glottis glottis(v, fs);
    WhiteNoise breath;  // A: aspiration in place of the source
    WhiteNoise hiss;    // B: frication
    // Declared outside the note loop: recreating a filter for each note would clear its history
    // and make the signal jump at the boundary.
    Tuned notch, f1, f2, f3, noise_highpass, noise_lowpass, noise_peak;
    std::array<Resonator, 2> presence = presence_resonators(v.formant_scale, fs);

    std::vector<float> out;
    out.reserve(sung_length(notes, fs));

    Blend::Values p;
    float pitch = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Articulation articulation(notes, i, v.formant_scale, fs);
        const std::size_t n = articulation.length();
        for (std::size_t j = 0; j < n; ++j) {
            articulation.at(j, p, pitch);
            // The vibrato fades in again over the first 0.4 s of every phoneme.
            const float vibrato = static_cast<float>(j) / fs / 0.4f;
            // At 48000 Hz, sample 9600 is 0.2 s into the phoneme and gives 0.5; a phoneme shorter
            // than 0.4 s never reaches the full depth.
            const float g = glottis.next(pitch, vibrato < 1.0f ? vibrato : 1.0f);
            const float a = breath.draw();
            // A crossfade: W2 = 0 leaves the glottal source, W2 = 1 leaves only the breath noise.
            const float s = g + p[Blend::W2] * (a - g);

            const float notch_f = p[Blend::NotchFrequency];
            // With NotchOn at 0 the source passes unchanged, but the notch still runs, so its
            // history is current when the weight rises. A bandwidth of 0.8 times the frequency
            // means Q = 1.25.
            const float y =
                s + p[Blend::NotchOn] * (notch.notch(notch_f, 0.8f * notch_f, fs, s) - s);

            // The formants and presence filters work in parallel on the same input, so each gain
            // sets its own band without affecting the others.
            const float voiced =
                p[Blend::Gain1] * f1.band(p[Blend::F1], p[Blend::Bandwidth1], fs, y) +
                p[Blend::Gain2] * f2.band(p[Blend::F2], p[Blend::Bandwidth2], fs, y) +
                p[Blend::Gain3] * f3.band(p[Blend::F3], p[Blend::Bandwidth3], fs, y) +
                presence_gain_1 * presence[0].process(y) + presence_gain_2 * presence[1].process(y);

            const float b = hiss.draw();
            // High-pass and low-pass in series keep the noise between NoiseLow and NoiseHigh; the
            // peak below is taken from that band and added to it.
            const float band = noise_lowpass.lowpass(
                p[Blend::NoiseHigh], fs, noise_highpass.highpass(p[Blend::NoiseLow], fs, b));
            const float peak = noise_peak.band(p[Blend::PeakCentre], p[Blend::PeakWidth], fs, band);
            const float noise = 0.35f * p[Blend::NoiseLevel] * (band + p[Blend::PeakLevel] * peak);
            // The open glottis pulses the noise of voiced fricatives.
            const float open = glottis.openness();
            // With W4 = 1 a closed glottis (openness 0) leaves 0.2 of the noise and a fully open
            // one (1) leaves it all; W4 = 0 switches the pulsing off.
            const float pulsed = noise * (1.0f - 0.8f * p[Blend::W4] * (1.0f - open));

            // W1 moves between the voiced path at 1 and the noise path at 0, and W3 scales the
            // result. Both paths are computed for every sample, so their filters stay in step.
            out.push_back(p[Blend::W3] * (p[Blend::W1] * voiced + (1.0f - p[Blend::W1]) * pulsed));
        }
    }

    const std::size_t m = out.size();
    // Limiting the fade to m keeps the indexes in range and skips the division when there are no
    // samples. In a phrase shorter than both fades together they overlap and their factors
    // multiply.
    const std::size_t fade_in = std::min(m, sample_count(0.012f * fs));
    for (std::size_t i = 0; i < fade_in; ++i)
        out[i] *= static_cast<float>(i) / static_cast<float>(fade_in);
    const std::size_t fade_out = std::min(m, sample_count(0.02f * fs));
    for (std::size_t k = 0; k < fade_out; ++k)
        out[m - 1 - k] *= static_cast<float>(k) / static_cast<float>(fade_out);
    // Must follow the fades, which could otherwise lower the peak again.
    normalize(out);
    return out;
}

std::size_t sung_length(std::span<const Note> notes, float fs) {
    // Each note's articulation is the whole samples of its duration.
    std::size_t total = 0;
    // Each note is cut to whole samples before adding: two notes of 1.5 samples make 2, not 3. The
    // fmax turns a negative or NaN duration into 0.
    for (const Note& note : notes) total += sample_count(std::fmax(note.duration, 0.0f) * fs);
    return total;
}

}  // namespace vocalizer::sing
