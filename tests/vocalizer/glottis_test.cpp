#include "vocalizer/glottis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using vocalizer::Glottis;
using vocalizer::Voice;

Voice soft(float softness, float breathiness = 0, float vibrato = 0) {
    return {1.0f, softness, breathiness, vibrato};
}

TEST(Glottis, ThePulseHasNoNetFlowAndItsStatedLoudness) {
    for (float softness : {0.0f, 0.05f, 0.32f, 0.7f, 1.0f}) {
        const Glottis g(soft(softness), 44100);
        // No net flow: the area over 2048 points is zero next to the pulse's own size.
        double area = 0;
        double size = 0;
        for (int k = 0; k < 2048; ++k) {
            const double p = g.pulse(static_cast<float>(k) / 2048);
            area += p;
            size += std::fabs(p);
        }
        EXPECT_LT(std::fabs(area), 1e-5 * size) << softness;
        // Around its mean over 256 points, the scaled pulse has an RMS of 1/sqrt(3).
        double mean = 0;
        for (int k = 0; k < 256; ++k) mean += g.pulse(static_cast<float>(k) / 256);
        mean /= 256;
        EXPECT_NEAR(g.mean(), mean, 1e-6) << softness;
        double squares = 0;
        for (int k = 0; k < 256; ++k) {
            const double d = (g.pulse(static_cast<float>(k) / 256) - mean) * g.factor();
            squares += d * d;
        }
        EXPECT_NEAR(std::sqrt(squares / 256), 1 / std::sqrt(3.0), 1e-5) << softness;
    }
}

TEST(Glottis, ThePulseShape) {
    struct Case {
        float softness;
        double ta;  // return-phase constant
        double tc;  // closure
    };
    const Case cases[] = {{0.0f, 0.006, 0.624},
                          {0.32f, 0.0572, 0.8288},
                          {1.0f, 0.166, 1.0},
                          {3.0f, 0.166, 1.0},
                          {-1.0f, 0.006, 0.624}};
    for (const Case& c : cases) {
        const Glottis g(soft(c.softness), 44100);
        // The return phase starts at -1: eps Ta = 1 - exp(-eps (tc - te)).
        const double eps = g.epsilon();
        EXPECT_NEAR(eps * c.ta, 1 - std::exp(-eps * (c.tc - 0.6)), 1e-4) << c.softness;
        EXPECT_NEAR(g.pulse(0.6f), -1.0, 1e-4) << c.softness;
        // The opening phase ends at -1 too, and starts from nothing.
        EXPECT_NEAR(g.pulse(std::nextafter(0.6f, 0.0f)), -1.0, 2e-3) << c.softness;
        EXPECT_EQ(g.pulse(0.0f), 0.0f);
        // The flow rises, so its derivative is positive before the opening sine's peak.
        EXPECT_GT(g.pulse(0.3f), 0.0f) << c.softness;
        EXPECT_LT(g.pulse(0.5f), 0.0f) << c.softness;
        // Closed from the closure point on.
        if (c.tc < 1) {
            EXPECT_EQ(g.pulse(static_cast<float>(c.tc) + 0.001f), 0.0f) << c.softness;
            EXPECT_LT(g.pulse(static_cast<float>(c.tc) - 0.01f), 0.0f) << c.softness;
        }
    }
}

TEST(Glottis, WithoutBreathItRepeatsThePulseAtThePitch) {
    for (float pitch : {110.0f, 441.0f}) {
        Glottis g(soft(0.4f), 44100);
        const Glottis reference(soft(0.4f), 44100);
        float phase = 0;
        for (int i = 0; i < 2000; ++i) {
            const float expected = (reference.pulse(phase) - reference.mean()) * reference.factor();
            ASSERT_NEAR(g.next(pitch, 0), expected, 1e-3) << pitch << " " << i;
            phase += pitch / 44100;
            if (phase >= 1) phase -= 1;
            ASSERT_NEAR(g.phase(), phase, 1e-4);
        }
    }
}

TEST(Glottis, VibratoIsFiveHertzAndTwoPercentAtFullDepth) {
    const float pitch = 200;
    for (float vibrato : {1.0f, 0.5f}) {
        for (float amount : {1.0f, 0.25f}) {
            Glottis g(soft(0.3f, 0, vibrato), 44100);
            float last = 0;
            // The vibrato phase reaches a quarter (its crest) after 2205 samples and three
            // quarters (its trough) after 6615.
            for (int i = 0; i <= 6615; ++i) {
                g.next(pitch, amount);
                float step = g.phase() - last;
                if (step < 0) step += 1;
                last = g.phase();
                const float swing = 0.02f * vibrato * amount;
                if (i == 2205) {
                    EXPECT_NEAR(step, pitch * (1 + swing) / 44100, 2e-7) << vibrato;
                } else if (i == 6615) {
                    EXPECT_NEAR(step, pitch * (1 - swing) / 44100, 2e-7) << vibrato;
                }
            }
        }
    }
}

TEST(Glottis, BreathIsNoiseThatSwellsWhileTheGlottisIsOpen) {
    // All breath: the output is the noise alone, louder in the open phase (0.25 + 0.75 sin)
    // than in the closed one (0.25).
    Glottis g(soft(0.3f, 1.0f), 44100);
    double open = 0, closed = 0;
    int open_count = 0, closed_count = 0;
    for (int i = 0; i < 200000; ++i) {
        const float s = g.next(100, 0);
        const float phase = g.phase();
        if (phase > 0.2f && phase < 0.4f) {
            open += s * s;
            ++open_count;
        } else if (phase > 0.7f) {
            closed += s * s;
            ++closed_count;
        }
    }
    const double open_rms = std::sqrt(open / open_count);
    const double closed_rms = std::sqrt(closed / closed_count);
    // Uniform noise in -1..1 has an RMS of 1/sqrt(3); times 1.63 and the envelope.
    EXPECT_NEAR(closed_rms, 1.63 * 0.25 / std::sqrt(3.0), 0.01);
    EXPECT_GT(open_rms, 3.0 * closed_rms);
}

}  // namespace
