#pragma once
// One syllable of text as timed phonemes: the consonants keep their usual lengths and the vowels
// (or, without a vowel, the sonorants) take the rest of the syllable's time.

#include <expected>
#include <string_view>
#include <vector>

#include "vocalizer/phoneme.hpp"
#include "vocalizer/sung_note.hpp"

namespace vocalizer::sing {

// The phonemes of the trimmed text, each a note (word-start flags clear). When the syllable has
// a nucleus and is longer than its other phonemes' default lengths, those keep their defaults and
// the nuclei share the rest equally; otherwise every default is scaled to fit `duration`
// (negative counting as 0). Pitches run linearly from p0 to p1 over the syllable. The first
// character that is no phoneme fails.
std::expected<std::vector<Note>, ParsePhonemeError> syllable(std::string_view text, float p0,
                                                             float p1, float duration);

}  // namespace vocalizer::sing
