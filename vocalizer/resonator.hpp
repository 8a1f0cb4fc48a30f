#pragma once
// A biquad filter in direct form I with the designs the voice needs: the band-pass of a formant,
// low- and high-pass for shaping noise, and a notch for the nasal anti-resonance. Re-tuning
// changes only the coefficients, so a filter can glide from one setting to the next without a
// click.

namespace vocalizer {

class Resonator {
public:
    // Passes everything as silence until tuned.
    Resonator() = default;
    // A band-pass around `frequency` with `bandwidth` (both Hz) at `sample_rate`.
    Resonator(float frequency, float bandwidth, float sample_rate);
    static Resonator lowpass(float frequency, float sample_rate);
    static Resonator highpass(float frequency, float sample_rate);

    // New coefficients, the state kept. Frequencies are limited to 1 Hz .. 0.45 of the sample
    // rate (itself at least 3 Hz). Band-pass and notch: Q = max(f / max(bandwidth, 1), 0.1).
    void tune(float frequency, float bandwidth, float sample_rate);
    // Q = 1/sqrt(2).
    void tune_lowpass(float frequency, float sample_rate);
    void tune_highpass(float frequency, float sample_rate);
    void tune_notch(float frequency, float bandwidth, float sample_rate);

    // y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, then the state moves on.
    float process(float x) {
        const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

    struct Coefficients {
        float b0, b1, b2, a1, a2;
    };
    Coefficients coefficients() const { return {b0_, b1_, b2_, a1_, a2_}; }

private:
    float b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace vocalizer
