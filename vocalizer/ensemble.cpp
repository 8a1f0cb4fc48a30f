/*
 * Sings one phrase with several slightly different voices and adds them up. `take_singer` derives
 * singer k's voice, notes and late start from hashed seeds, so equal input gives equal singers on
 * each call. `sing_ensemble` renders and sums them, while `ensemble_length` repeats the same
 * derivation to find the length without rendering. Both hand a count below 2 straight to the plain
 * singing functions.
 */
#include "vocalizer/ensemble.hpp"

#include <algorithm>
#include <cmath>

#include "vocalizer/normalize.hpp"
#include "vocalizer/sample_count.hpp"
#include "vocalizer/sing.hpp"

namespace vocalizer::ensemble {

Ensemble Ensemble::choir(std::size_t count) {
    // Filled by position: formant spread, detune in cents, softness jitter, then onset spread and
    // boundary jitter in seconds.
    return {Voice::from_gender(0.5f), count, 0.12f, 14.0f, 0.1f, 0.025f, 0.03f};
}

Ensemble Ensemble::of_sound(const Voice& voice, std::size_t count) {
    return {voice, count, 0.06f, 8.0f, 0.06f, 0.018f, 0.015f};
}

float spread_draw(std::uint32_t seed) {
    // The multiplications wrap modulo 2^32, which mixes the bits. A seed of 0 stays 0 and gives
    // -1; the largest hashes round up to 2^32 as floats and give exactly 1.
    seed ^= seed >> 16;
    seed *= 0x85EBCA6Bu;
    seed ^= seed >> 13;
    seed *= 0xC2B2AE35u;
    seed ^= seed >> 16;
    return static_cast<float>(seed) * 0x1p-32f * 2.0f - 1.0f;
}

namespace {

// Singer k of the ensemble: its voice, the notes as it sings them and how late it starts.
struct Singer {
    Voice voice;
    std::vector<sing::Note> notes;
    std::size_t onset = 0;
};

// `shifts` is scratch space of one float per note.
void take_singer(std::span<const sing::Note> notes, const Ensemble& ensemble, std::size_t k,
                 float sample_rate, std::vector<float>& shifts, Singer& out) {
    const std::size_t count = ensemble.singers;
    const auto singer = static_cast<std::uint32_t>(k);
    // Singers' seeds lie 256 apart; the offsets 0, 1 and 2 draw detune, softness and onset.
    const std::uint32_t base = singer * 256u + 0x9E3779B9u + 1u;

    // One factor for the whole phrase, so its intervals stay true: a draw of 1 at 14 cents gives
    // 2^(14/1200), about 1.0081.
    const float factor = std::exp2(spread_draw(base) * ensemble.detune_cents / 1200.0f);
    out.voice = ensemble.voice;
    // Needs at least two singers, or it divides by zero. With five singers the places are -1,
    // -0.5, 0, 0.5 and 1.
    const float place = 2.0f * static_cast<float>(k) / static_cast<float>(count - 1) - 1.0f;
    out.voice.formant_scale *= 1.0f + place * ensemble.formant_spread;
    out.voice.softness += spread_draw(base + 1u) * ensemble.softness_jitter;

    // shifts[i]: how far the boundary after note i moves; the phrase's two ends stay.
    for (std::size_t i = 0; i + 1 < notes.size(); ++i)
        shifts[i] =
            spread_draw(static_cast<std::uint32_t>(i) + singer * 65536u + 0x9E3779B9u + 5u) *
            ensemble.boundary_jitter;
    // `out` is reused from singer to singer, so the notes start again from the originals;
    // otherwise the detuning would pile up.
    out.notes.assign(notes.begin(), notes.end());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const float end_shift = i + 1 < notes.size() ? shifts[i] : 0.0f;
        const float start_shift = i > 0 ? shifts[i - 1] : 0.0f;
        out.notes[i].start_pitch *= factor;
        out.notes[i].end_pitch *= factor;
        // What one note gains at a boundary the next one loses: 0.2, 0.3 and 0.2 s with shifts of
        // 0.02 and -0.01 become 0.22, 0.27 and 0.21 s, still 0.7 in all. Clamping a note at 0 can
        // lengthen the phrase.
        out.notes[i].duration = std::fmax(notes[i].duration + end_shift - start_shift, 0.0f);
    }
    out.onset =
        sample_count((spread_draw(base + 2u) + 1.0f) / 2.0f * ensemble.onset_spread * sample_rate);
}

}  // namespace

std::vector<float> sing_ensemble(std::span<const sing::Note> notes, const Ensemble& ensemble,
                                 float sample_rate) {
    const std::size_t count = ensemble.singers;
    if (count < 2) return sing::sing(notes, ensemble.voice, sample_rate);

    std::vector<float> sum;
    std::vector<float> shifts(notes.size(), 0.0f);
    Singer singer;
    for (std::size_t k = 0; k < count; ++k) {
        take_singer(notes, ensemble, k, sample_rate, shifts, singer);
        const std::vector<float> voice_samples =
            sing::sing(singer.notes, singer.voice, sample_rate);
        const std::size_t onset = singer.onset;
        // The sum only grows, and the new samples are zero, so a late singer adds onto silence.
        if (sum.size() < onset + voice_samples.size()) sum.resize(onset + voice_samples.size());
        for (std::size_t i = 0; i < voice_samples.size(); ++i) sum[onset + i] += voice_samples[i];
    }
    normalize(sum);
    return sum;
}

std::size_t ensemble_length(std::span<const sing::Note> notes, const Ensemble& ensemble,
                            float sample_rate) {
    const std::size_t count = ensemble.singers;
    if (count < 2) return sing::sung_length(notes, sample_rate);
    std::size_t length = 0;
    std::vector<float> shifts(notes.size(), 0.0f);
    Singer singer;
    for (std::size_t k = 0; k < count; ++k) {
        take_singer(notes, ensemble, k, sample_rate, shifts, singer);
        // The latest end of any singer, which is the size the sum reaches in `sing_ensemble`.
        length = std::max(length, singer.onset + sing::sung_length(singer.notes, sample_rate));
    }
    return length;
}

std::vector<float> sing_choir(std::span<const sing::Note> notes, std::size_t count,
                              float sample_rate) {
    return sing_ensemble(notes, Ensemble::choir(count), sample_rate);
}

}  // namespace vocalizer::ensemble
