#pragma once
// A sustained vowel: the glottal source through the vowel's three formants and the presence
// resonances, faded in and out and normalised.

#include <vector>

#include "vocalizer/phoneme.hpp"
#include "vocalizer/voice.hpp"

namespace vocalizer {

// Mono samples of the vowel at `pitch` Hz for `duration` seconds (whole samples below, none for a
// duration of 0 or less) with the voice (clamped first). The vibrato fades in over 0.4 s; the
// first 12 ms fade in and the last 25 ms fade out (each at most half the samples); the peak is
// 0.9 unless the result is silent.
std::vector<float> synthesize_voice(Vowel vowel, float pitch, float duration, float sample_rate,
                                    const Voice& voice);

// `synthesize_voice` with the male voice.
std::vector<float> synthesize(Vowel vowel, float pitch, float duration, float sample_rate);

}  // namespace vocalizer
