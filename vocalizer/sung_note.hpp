#pragma once
// One phoneme of a sung phrase, with its length, pitch glide and whether it begins a word.

#include "vocalizer/phoneme.hpp"

namespace vocalizer::sing {

struct Note {
    float start_pitch = 0;  // Hz
    float end_pitch = 0;    // Hz
    float duration = 0;     // seconds
    Phoneme phoneme = Vowel::A;
    bool word_start = false;

    friend bool operator==(const Note&, const Note&) = default;
};

// The length a phoneme takes when nothing stretches or squeezes it: vowel 0.3 s, sonorant 0.1 s,
// fricative 0.08 s, stop 0.1 s, aspiration 0.08 s.
float default_duration(const Phoneme& phoneme);

}  // namespace vocalizer::sing
