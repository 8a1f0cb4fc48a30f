/*
 * Works out the five biquad coefficients of each filter design. Every tune function gets a limited
 * frequency with its sine and cosine from one helper, derives alpha from Q, and divides by a0 so
 * that the per-sample step needs no a0 term. The sample history is never touched here, so a
 * running filter can be re-tuned between two samples.
 */
#include "vocalizer/resonator.hpp"

#include <cmath>

namespace vocalizer {
namespace {

constexpr float two_pi = 6.2831855f;
constexpr float inverse_sqrt2 = 0.70710677f;

struct Angle {
    float sin;
    float cos;
};

// At least `lo`; NaN gives `lo`. (Written out: fmax is a library call, and filters are re-tuned
// every sample.)
float at_least(float x, float lo) {
    return x > lo ? x : lo;
}
float at_most(float x, float hi) {
    return x < hi ? x : hi;
}

// sin and cos of w0 = 2 pi f / fs, the frequency limited to 1 .. 0.45 fs (NaN gives 1 Hz).
Angle angle(float frequency, float sample_rate, float& limited) {
    // With fs at least 3 Hz the upper limit is at least 0.45 * 3 = 1.35 Hz, so it cannot fall
    // below the lower limit of 1 Hz.
    const float fs = at_least(sample_rate, 3.0f);
    // The lower limit must be applied first: at_most alone would turn NaN into the upper limit.
    limited = at_most(at_least(frequency, 1.0f), 0.45f * fs);
    const float w0 = two_pi * limited / fs;
    return {std::sin(w0), std::cos(w0)};
}

float band_q(float frequency, float bandwidth) {
    // The 1 Hz floor prevents a division by zero; 3400 Hz with a bandwidth of 200 Hz gives Q = 17.
    return at_least(frequency / at_least(bandwidth, 1.0f), 0.1f);
}

}  // namespace

Resonator::Resonator(float frequency, float bandwidth, float sample_rate) {
    tune(frequency, bandwidth, sample_rate);
}

Resonator Resonator::lowpass(float frequency, float sample_rate) {
    Resonator r;
    r.tune_lowpass(frequency, sample_rate);
    return r;
}

Resonator Resonator::highpass(float frequency, float sample_rate) {
    Resonator r;
    r.tune_highpass(frequency, sample_rate);
    return r;
}

void Resonator::tune(float frequency, float bandwidth, float sample_rate) {
    float f = 0;
    const Angle w = angle(frequency, sample_rate, f);
    const float alpha = w.sin / (2.0f * band_q(f, bandwidth));
    const float a0 = 1.0f + alpha;
    // With b1 = 0 and b2 = -b0 the gain at the centre is 1 whatever the bandwidth.
    b0_ = alpha / a0;
    b1_ = 0.0f;
    b2_ = -alpha / a0;
    a1_ = -2.0f * w.cos / a0;
    a2_ = (1.0f - alpha) / a0;
}

void Resonator::tune_lowpass(float frequency, float sample_rate) {
    float f = 0;
    const Angle w = angle(frequency, sample_rate, f);
    const float alpha = w.sin / (2.0f * inverse_sqrt2);
    const float a0 = 1.0f + alpha;
    b0_ = (1.0f - w.cos) / 2.0f / a0;
    // Twice b0, which makes the gain at 0 Hz exactly 1 before rounding.
    b1_ = (1.0f - w.cos) / a0;
    b2_ = b0_;
    a1_ = -2.0f * w.cos / a0;
    a2_ = (1.0f - alpha) / a0;
}

void Resonator::tune_highpass(float frequency, float sample_rate) {
    float f = 0;
    const Angle w = angle(frequency, sample_rate, f);
    const float alpha = w.sin / (2.0f * inverse_sqrt2);
    const float a0 = 1.0f + alpha;
    b0_ = (1.0f + w.cos) / 2.0f / a0;
    // Minus twice b0, so the three b terms cancel and a constant input is blocked.
    b1_ = -(1.0f + w.cos) / a0;
    b2_ = b0_;
    a1_ = -2.0f * w.cos / a0;
    a2_ = (1.0f - alpha) / a0;
}

void Resonator::tune_notch(float frequency, float bandwidth, float sample_rate) {
    float f = 0;
    const Angle w = angle(frequency, sample_rate, f);
    const float alpha = w.sin / (2.0f * band_q(f, bandwidth));
    const float a0 = 1.0f + alpha;
    b0_ = 1.0f / a0;
    b1_ = -2.0f * w.cos / a0;
    b2_ = b0_;
    // Equal b1 and a1 put the zeros at the same angle as the centre frequency, which is cancelled
    // while distant frequencies pass almost unchanged.
    a1_ = b1_;
    a2_ = (1.0f - alpha) / a0;
}

}  // namespace vocalizer
