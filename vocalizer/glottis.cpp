#include "vocalizer/glottis.hpp"

#include <cmath>

namespace vocalizer {
namespace {

constexpr float pi = 3.1415927f;
constexpr float two_pi = 6.2831855f;

// Keeps a phase within 0..1; a phase gone non-finite (a NaN or infinite pitch) starts over.
float wrap(float phase) {
    if (!std::isfinite(phase)) return 0.0f;
    return phase >= 1.0f || phase < 0.0f ? phase - std::floor(phase) : phase;
}

}  // namespace

Glottis::Glottis(const Voice& voice, float sample_rate)
    : depth_(voice.vibrato * 0.02f), breathiness_(voice.breathiness), sample_rate_(sample_rate) {
    const float softness = std::fmin(std::fmax(voice.softness, 0.0f), 1.0f);
    ta_ = 0.006f + 0.16f * softness;
    tc_ = std::fmin(open_end + 4.0f * ta_, 1.0f);

    // eps Ta = 1 - exp(-eps (tc - te)): the return phase starts at -1.
    float eps = 1.0f / ta_;
    for (int i = 0; i < 64; ++i) eps = (1.0f - std::exp(-eps * (tc_ - open_end))) / ta_;
    epsilon_ = eps;
    closure_ = std::exp(-eps * (tc_ - open_end));
    sin_te_ = std::sin(opening_omega * open_end);

    // The growth rate that balances the pulse's area (no net flow through the glottis).
    auto area = [this](float alpha) {
        alpha_ = alpha;
        float sum = 0;
        for (int k = 0; k < 2048; ++k) sum += pulse(static_cast<float>(k) / 2048.0f);
        return sum;
    };
    float lo = -100.0f;
    float hi = 200.0f;
    const bool lo_negative = area(lo) < 0.0f;
    for (int i = 0; i < 80; ++i) {
        const float mid = (lo + hi) / 2.0f;
        // Once the midpoint is one of the ends, no further round can move either (each end keeps
        // its sign): the remaining rounds would change nothing.
        if (mid == lo || mid == hi) break;
        if ((area(mid) < 0.0f) == lo_negative)
            lo = mid;
        else
            hi = mid;
    }
    alpha_ = (lo + hi) / 2.0f;

    float sum = 0;
    for (int k = 0; k < 256; ++k) sum += pulse(static_cast<float>(k) / 256.0f);
    mean_ = sum / 256.0f;
    float squares = 0;
    for (int k = 0; k < 256; ++k) {
        const float d = pulse(static_cast<float>(k) / 256.0f) - mean_;
        squares += d * d;
    }
    const float rms = std::sqrt(squares / 256.0f);
    factor_ = 0.57735026f / std::fmax(rms, 1e-6f);
}

float Glottis::pulse(float t) const {
    if (t < open_end)
        // E0 exp(alpha t) sin(omega t) with E0 = -1 / (exp(alpha te) sin(omega te)), written so
        // that no exponential overflows.
        return -std::exp(alpha_ * (t - open_end)) * std::sin(opening_omega * t) / sin_te_;
    if (t < tc_) return -(std::exp(-epsilon_ * (t - open_end)) - closure_) / (epsilon_ * ta_);
    return 0.0f;
}

float Glottis::next(float pitch, float vibrato_amount) {
    const float v = std::sin(two_pi * vibrato_phase_);
    vibrato_phase_ = wrap(vibrato_phase_ + 5.0f / sample_rate_);
    const float p = pulse(phase_);
    phase_ = wrap(phase_ + pitch * (1.0f + v * vibrato_amount * depth_) / sample_rate_);
    openness_ = phase_ < open_end ? std::sin(pi * phase_ / open_end) : 0.0f;
    const float envelope = phase_ < open_end ? 0.25f + 0.75f * openness_ : 0.25f;
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    const float n = 2.0f * (static_cast<float>(noise_) * 0x1p-32f) - 1.0f;
    return n * envelope * 1.63f * breathiness_ + (1.0f - breathiness_) * (p - mean_) * factor_;
}

}  // namespace vocalizer
