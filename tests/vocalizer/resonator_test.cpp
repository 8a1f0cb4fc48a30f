/*
 * Checks a second-order filter from four sides: its coefficients, its frequency limits, its
 * measured response and its behaviour when re-tuned while running. The reference designs recompute
 * each filter type in double precision, and expect_coefficients compares them with the filter's
 * own values. steady_gain then drives filters with sines, so a mistake shared by both sets of
 * formulas would still show in the output. Tuning may change the coefficients but has to leave the
 * running state alone, which is tested by feeding several filters the same input side by side.
 */
#include "vocalizer/resonator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "vocalizer/presence.hpp"

namespace {

using vocalizer::Resonator;

constexpr double pi = std::numbers::pi;

// All values are divided by a0, which is therefore 1 and not listed. a1 and a2 have the signs of
// the denominator 1 + a1 z^-1 + a2 z^-2, so a recursion subtracts them.
struct Expected {
    double b0, b1, b2, a1, a2;
};

void expect_coefficients(const Resonator& r, const Expected& e, const char* what) {
    const auto c = r.coefficients();
    EXPECT_NEAR(c.b0, e.b0, 1e-6) << what;
    EXPECT_NEAR(c.b1, e.b1, 1e-6) << what;
    EXPECT_NEAR(c.b2, e.b2, 1e-6) << what;
    EXPECT_NEAR(c.a1, e.a1, 1e-6) << what;
    EXPECT_NEAR(c.a2, e.a2, 1e-6) << what;
}

// The designs worked out in double precision.
Expected band_pass(double f, double bw, double fs) {
    const double w = 2 * pi * f / fs;
    // The bandwidth counts as at least 1 Hz and Q as at least 0.1. 50 Hz with a bandwidth of 1000
    // Hz would have Q 0.05 and gets 0.1; 1000 Hz with 0.2 Hz gets Q 1000, not 5000.
    const double q = std::max(f / std::max(bw, 1.0), 0.1);
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    // b2 = -b0 with b1 = 0 blocks 0 Hz and half the rate, and alpha as the numerator makes the
    // gain at the centre exactly 1.
    return {alpha / a0, 0, -alpha / a0, -2 * std::cos(w) / a0, (1 - alpha) / a0};
}
Expected low_pass(double f, double fs) {
    const double w = 2 * pi * f / fs;
    // A Butterworth response has Q = 1 / sqrt(2), so the divisor 2 Q is sqrt(2) and no bandwidth
    // is needed.
    const double alpha = std::sin(w) / (2 / std::sqrt(2.0));
    const double a0 = 1 + alpha;
    const double c = std::cos(w);
    // At 0 Hz numerator and denominator both sum to 2 (1 - c) / a0, so a constant input passes at
    // gain 1.
    return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}
Expected high_pass(double f, double fs) {
    const double w = 2 * pi * f / fs;
    const double alpha = std::sin(w) / (2 / std::sqrt(2.0));
    const double a0 = 1 + alpha;
    const double c = std::cos(w);
    // The mirror image of the low-pass: gain 1 at half the rate and 0 at 0 Hz, where the three b
    // values cancel.
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}
Expected notch(double f, double bw, double fs) {
    const double w = 2 * pi * f / fs;
    const double q = std::max(f / std::max(bw, 1.0), 0.1);
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    // The zeros sit on the unit circle at w, so the gain at f is 0 whatever the bandwidth, which
    // only sets how wide the dip is.
    return {1 / a0, -2 * std::cos(w) / a0, 1 / a0, -2 * std::cos(w) / a0, (1 - alpha) / a0};
}

TEST(Resonator, DesignCoefficients) {
    // Q below 0.1 (a bandwidth far wider than the frequency), a bandwidth below 1 Hz, and the
    // ordinary cases.
    const double settings[][3] = {{800, 80, 44100},
                                  {3400, 200, 44100},
                                  {300, 90, 22050},
                                  {50, 1000, 44100},
                                  {1000, 0.2, 48000}};
    for (const auto& s : settings) {
        const auto f = static_cast<float>(s[0]);
        const auto bw = static_cast<float>(s[1]);
        const auto fs = static_cast<float>(s[2]);
        expect_coefficients(Resonator(f, bw, fs), band_pass(s[0], s[1], s[2]), "band-pass");
        expect_coefficients(Resonator::lowpass(f, fs), low_pass(s[0], s[2]), "low-pass");
        expect_coefficients(Resonator::highpass(f, fs), high_pass(s[0], s[2]), "high-pass");
        Resonator n;
        n.tune_notch(f, bw, fs);
        expect_coefficients(n, notch(s[0], s[1], s[2]), "notch");
    }
}

TEST(Resonator, FrequenciesAreLimitedToOneHertzAndFortyFivePercentOfTheRate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float frequency, rate, limited, limited_rate;
    };
    // 0.45 x 44100 = 19845 and 0.45 x 8000 = 3600. Ordered comparisons with NaN are false, so the
    // operand order of the clamp decides whether NaN ends at 1 or slips through. In the last case
    // the rate is raised first, and 0.45 x 3 = 1.35 then limits the 5 Hz.
    const Case cases[] = {
        {30000, 44100, 19845, 44100},
        {19845, 44100, 19845, 44100},
        {0.2f, 44100, 1, 44100},
        {-50, 44100, 1, 44100},
        {nan, 44100, 1, 44100},
        {inf, 8000, 3600, 8000},
        // The sample rate is at least 3 Hz.
        {5, 1, 1.35f, 3},
    };
    for (const Case& c : cases) {
        Resonator a(c.frequency, 100, c.rate);
        Resonator b(c.limited, 100, c.limited_rate);
        const auto x = a.coefficients();
        const auto y = b.coefficients();
        // Exact equality works because both filters run the same float arithmetic once the inputs
        // are limited. A limit applied to only part of the design would show up here.
        EXPECT_EQ(x.b0, y.b0) << c.frequency;
        EXPECT_EQ(x.a1, y.a1) << c.frequency;
        EXPECT_EQ(x.a2, y.a2) << c.frequency;
        const auto lx = Resonator::lowpass(c.frequency, c.rate).coefficients();
        const auto ly = Resonator::lowpass(c.limited, c.limited_rate).coefficients();
        EXPECT_EQ(lx.b0, ly.b0) << c.frequency;
        EXPECT_EQ(lx.a1, ly.a1) << c.frequency;
    }
}

// The steady amplitude of a sine of `f` Hz after the filter.
double steady_gain(Resonator r, double f, double fs) {
    // The filter arrives by value, so the caller's own stays unused and can be measured again at
    // another frequency from the same state.
    double peak = 0;
    for (int i = 0; i < 20000; ++i) {
        const double y = r.process(static_cast<float>(std::sin(2 * pi * f * i / fs)));
        // The first 15000 samples let the start-up ringing die away. The remaining 5000 hold over
        // four periods of the lowest sine used, 37.5 Hz (300 / 8), so they include its crests.
        if (i >= 15000) peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

TEST(Resonator, Responses) {
    const double fs = 44100;
    for (double f : {300.0, 1150.0, 4500.0}) {
        // A band-pass passes its centre unchanged; an octave away its gain is
        // 1 / sqrt(1 + Q^2 (2 - 1/2)^2) with Q = f / bandwidth.
        Resonator band(static_cast<float>(f), 90, static_cast<float>(fs));
        // At 300 Hz, Q is 3.33 and the octave gain is 1 / sqrt(1 + 11.1 x 2.25), about 0.196.
        const double q = f / 90;
        const double octave = 1 / std::sqrt(1 + q * q * 2.25);
        EXPECT_NEAR(steady_gain(band, f, fs), 1.0, 0.01) << f;
        EXPECT_NEAR(steady_gain(band, 2 * f, fs), octave, 0.01) << f;
        EXPECT_NEAR(steady_gain(band, f / 2, fs), octave, 0.01) << f;
        // Butterworth low- and high-pass: -3 dB at the cutoff, unchanged far on the pass side.
        const auto low = Resonator::lowpass(static_cast<float>(f), static_cast<float>(fs));
        const auto high = Resonator::highpass(static_cast<float>(f), static_cast<float>(fs));
        EXPECT_NEAR(steady_gain(low, f, fs), std::sqrt(0.5), 0.01) << f;
        EXPECT_NEAR(steady_gain(high, f, fs), std::sqrt(0.5), 0.01) << f;
        EXPECT_NEAR(steady_gain(low, f / 8, fs), 1.0, 0.01) << f;
        EXPECT_NEAR(steady_gain(high, f * 4, fs), 1.0, 0.02) << f;
        // Two octaves beyond the cutoff a second-order Butterworth is down to about 1 / sqrt(1 +
        // 4^4) = 0.062, hence the bound of 0.1.
        EXPECT_LT(steady_gain(low, f * 4, fs), 0.1) << f;
        EXPECT_LT(steady_gain(high, f / 4, fs), 0.1) << f;
        // A notch removes its frequency and keeps the rest.
        Resonator n;
        n.tune_notch(static_cast<float>(f), static_cast<float>(0.8 * f), static_cast<float>(fs));
        EXPECT_LT(steady_gain(n, f, fs), 0.01) << f;
        // For f = 4500 this is 27000 Hz, which sampled at 44100 Hz equals a 17100 Hz tone, still
        // far from the notch.
        EXPECT_GT(steady_gain(n, f * 6, fs), 0.9) << f;
    }
}

TEST(Resonator, RetuningKeepsTheState) {
    std::vector<float> input;
    // The phase step grows by 0.1 radian per sample, so the filters are kept from settling on one
    // steady tone.
    for (int i = 0; i < 400; ++i) input.push_back(static_cast<float>(std::sin(0.05 * i * i)));
    using Tune = void (*)(Resonator&, float);
    const Tune tunes[] = {
        [](Resonator& r, float f) { r.tune(f, 120, 44100); },
        [](Resonator& r, float f) { r.tune_lowpass(f, 44100); },
        [](Resonator& r, float f) { r.tune_highpass(f, 44100); },
        [](Resonator& r, float f) { r.tune_notch(f, 0.8f * f, 44100); },
    };
    for (const Tune tune : tunes) {
        // moved changes its setting halfway, kept is re-tuned to the setting it already has, and
        // fresh starts at the new setting with no past input.
        Resonator moved, kept, fresh;
        tune(moved, 500);
        tune(kept, 500);
        for (int i = 0; i < 200; ++i) {
            moved.process(input[i]);
            kept.process(input[i]);
        }
        // Re-tuned to the same setting, it goes on exactly as one never re-tuned.
        tune(kept, 500);
        // Re-tuned to another, it goes on from its state, unlike a fresh filter of that setting.
        tune(moved, 1500);
        tune(fresh, 1500);
        bool differs = false;
        Resonator untouched;
        tune(untouched, 500);
        for (int i = 0; i < 200; ++i) untouched.process(input[i]);
        for (int i = 200; i < 400; ++i) {
            // Each call advances its filter by one sample, so both must be called once per step.
            // Equality is exact: re-tuning has to arrive at identical coefficients and clear
            // nothing.
            ASSERT_EQ(kept.process(input[i]), untouched.process(input[i])) << i;
            const float a = moved.process(input[i]);
            const float b = fresh.process(input[i]);
            // One differing sample is enough, since the two outputs draw together as the older
            // state decays.
            differs = differs || a != b;
        }
        EXPECT_TRUE(differs);
    }
}

TEST(Resonator, PresenceResonancesScaleWithTheTract) {
    for (float scale : {1.0f, 1.17f, 0.5f}) {
        // The centres scale but the bandwidths stay at 200 and 250 Hz: at 1.17 the first is 3978
        // Hz wide of no change in its 200 Hz.
        auto presence = vocalizer::presence_resonators(scale, 44100);
        expect_coefficients(presence[0], band_pass(3400.0 * scale, 200, 44100), "first");
        expect_coefficients(presence[1], band_pass(4500.0 * scale, 250, 44100), "second");
    }
}

}  // namespace
