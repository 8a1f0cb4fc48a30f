#pragma once
// The voiced source: one Liljencrants–Fant style glottal flow derivative per period (a growing
// opening sine, then an exponential return to closure), with a 5 Hz vibrato and breath noise that
// swells while the glottis is open.

#include <cstdint>

#include "vocalizer/voice.hpp"

namespace vocalizer {

class Glottis {
public:
    // End of the open phase, as a fraction of the period.
    static constexpr float open_end = 0.6f;
    // The opening sine in radians per period: its peak lies at 0.4615 of the period.
    static constexpr float opening_omega = 6.8067837f;

    // Works out the pulse's constants for the voice's softness (clamped to 0..1): the return
    // phase constant and its decay rate (64 fixed-point rounds), the opening growth rate that
    // leaves the pulse without net flow (80 bisection rounds), and the factor that gives the
    // pulse an RMS of 1/sqrt(3). A few thousand exponentials: make one per segment, not per
    // sample.
    Glottis(const Voice& voice, float sample_rate);

    // The next source sample at `pitch` Hz with `vibrato_amount` (0..1) of the voice's depth.
    float next(float pitch, float vibrato_amount);

    // The pulse (flow derivative) at a phase 0..1 of the period: -1 where the open phase ends.
    float pulse(float t) const;

    // The phase within the period, 0..1, after the last `next`.
    float phase() const { return phase_; }
    // How far open the glottis is after the last `next`: sin(pi phase / 0.6) in the open phase,
    // else 0.
    float openness() const { return openness_; }
    float mean() const { return mean_; }
    float factor() const { return factor_; }
    float alpha() const { return alpha_; }
    float epsilon() const { return epsilon_; }

private:
    float phase_ = 0;
    float openness_ = 0;
    float vibrato_phase_ = 0;
    std::uint32_t noise_ = 0x9E3779B9u;
    float ta_ = 0;       // return-phase constant
    float tc_ = 0;       // closure point
    float epsilon_ = 0;  // return-phase decay rate
    float closure_ = 0;  // exp(-epsilon (tc - te))
    float alpha_ = 0;    // opening growth rate
    float sin_te_ = 0;   // sin(omega te)
    float mean_ = 0;
    float factor_ = 1;
    float depth_ = 0;
    float breathiness_ = 0;
    float sample_rate_;
};

}  // namespace vocalizer
