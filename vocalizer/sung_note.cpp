/*
 * Gives each phoneme class a fixed length in seconds, which syllable uses to divide its time.
 */
#include "vocalizer/sung_note.hpp"

namespace vocalizer::sing {

float default_duration(const Phoneme& phoneme) {
    switch (phoneme.kind()) {
        case PhonemeClass::Vowel:
            return 0.3f;
        case PhonemeClass::Sonorant:
            return 0.1f;
        case PhonemeClass::Fricative:
            return 0.08f;
        case PhonemeClass::Stop:
            return 0.1f;
        case PhonemeClass::Aspiration:
            return 0.08f;
    }
    // The switch covers every class, so this is only a fallback.
    return 0.1f;
}

}  // namespace vocalizer::sing
