#pragma once
// Several singers on one phrase: each a slightly different voice, a few cents off pitch, with its
// own timing of the phoneme boundaries and a late start of a few milliseconds, summed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vocalizer/sung_note.hpp"
#include "vocalizer/voice.hpp"

namespace vocalizer::ensemble {

struct Ensemble {
    Voice voice;
    std::size_t singers = 1;
    // Formant scales spread evenly over 1 ± spread from the first singer to the last.
    float formant_spread = 0;
    float detune_cents = 0;
    float softness_jitter = 0;
    float onset_spread = 0;     // seconds
    float boundary_jitter = 0;  // seconds

    // A mixed choir (the voice halfway between male and female) of `count` singers.
    static Ensemble choir(std::size_t count);
    // The ensemble of a voice sound with that many singers.
    static Ensemble of_sound(const Voice& voice, std::size_t count);
};

// A hash of the seed mapped to -1..1, the same on every render.
float spread_draw(std::uint32_t seed);

// With fewer than 2 singers the phrase sung by the ensemble's voice (`sing`). Otherwise each
// singer k sings it with its pitch detuned, its formant scale spread and softness jittered, its
// inner phoneme boundaries moved (no phoneme shorter than 0), added in starting up to the onset
// spread late; the sum peaks at 0.9.
std::vector<float> sing_ensemble(std::span<const sing::Note> notes, const Ensemble& ensemble,
                                 float sample_rate);

// The number of samples `sing_ensemble` makes of the notes, without singing them.
std::size_t ensemble_length(std::span<const sing::Note> notes, const Ensemble& ensemble,
                            float sample_rate);

// `sing_ensemble` with `Ensemble::choir(count)`.
std::vector<float> sing_choir(std::span<const sing::Note> notes, std::size_t count,
                              float sample_rate);

}  // namespace vocalizer::ensemble
