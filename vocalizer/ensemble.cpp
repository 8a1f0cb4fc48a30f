#include "vocalizer/ensemble.hpp"

#include <cmath>

#include "vocalizer/normalize.hpp"
#include "vocalizer/sample_count.hpp"
#include "vocalizer/sing.hpp"

namespace vocalizer::ensemble {

Ensemble Ensemble::choir(std::size_t count) {
    return {Voice::from_gender(0.5f), count, 0.12f, 14.0f, 0.1f, 0.025f, 0.03f};
}

Ensemble Ensemble::of_sound(const Voice& voice, std::size_t count) {
    return {voice, count, 0.06f, 8.0f, 0.06f, 0.018f, 0.015f};
}

float spread_draw(std::uint32_t seed) {
    seed ^= seed >> 16;
    seed *= 0x85EBCA6Bu;
    seed ^= seed >> 13;
    seed *= 0xC2B2AE35u;
    seed ^= seed >> 16;
    return static_cast<float>(seed) * 0x1p-32f * 2.0f - 1.0f;
}

std::vector<float> sing_ensemble(std::span<const sing::Note> notes, const Ensemble& ensemble,
                                 float sample_rate) {
    const std::size_t count = ensemble.singers;
    if (count < 2) return sing::sing(notes, ensemble.voice, sample_rate);

    std::vector<float> sum;
    std::vector<sing::Note> own(notes.begin(), notes.end());
    // shifts[i]: how far the boundary after note i moves; the phrase's two ends stay.
    std::vector<float> shifts(notes.size(), 0.0f);
    for (std::size_t k = 0; k < count; ++k) {
        const auto singer = static_cast<std::uint32_t>(k);
        const std::uint32_t base = singer * 256u + 0x9E3779B9u + 1u;

        const float factor = std::exp2(spread_draw(base) * ensemble.detune_cents / 1200.0f);
        Voice voice = ensemble.voice;
        const float place = 2.0f * static_cast<float>(k) / static_cast<float>(count - 1) - 1.0f;
        voice.formant_scale *= 1.0f + place * ensemble.formant_spread;
        voice.softness += spread_draw(base + 1u) * ensemble.softness_jitter;

        for (std::size_t i = 0; i + 1 < notes.size(); ++i)
            shifts[i] =
                spread_draw(static_cast<std::uint32_t>(i) + singer * 65536u + 0x9E3779B9u + 5u) *
                ensemble.boundary_jitter;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const float end_shift = i + 1 < notes.size() ? shifts[i] : 0.0f;
            const float start_shift = i > 0 ? shifts[i - 1] : 0.0f;
            own[i] = notes[i];
            own[i].start_pitch *= factor;
            own[i].end_pitch *= factor;
            own[i].duration = std::fmax(notes[i].duration + end_shift - start_shift, 0.0f);
        }

        const std::vector<float> voice_samples = sing::sing(own, voice, sample_rate);
        const std::size_t onset = sample_count((spread_draw(base + 2u) + 1.0f) / 2.0f *
                                               ensemble.onset_spread * sample_rate);
        if (sum.size() < onset + voice_samples.size()) sum.resize(onset + voice_samples.size());
        for (std::size_t i = 0; i < voice_samples.size(); ++i) sum[onset + i] += voice_samples[i];
    }
    normalize(sum);
    return sum;
}

std::vector<float> sing_choir(std::span<const sing::Note> notes, std::size_t count,
                              float sample_rate) {
    return sing_ensemble(notes, Ensemble::choir(count), sample_rate);
}

}  // namespace vocalizer::ensemble
