/*
 * Turns text into timed notes in three passes: read the phonemes, share out the duration, then lay
 * the pitch glide over the lengths. The order matters, because sharing needs the complete phoneme
 * list and the glide needs the final lengths.
 */
#include "vocalizer/syllable.hpp"

#include <cmath>

#include "common/text.hpp"

namespace vocalizer::sing {

std::expected<std::vector<Note>, ParsePhonemeError> syllable(std::string_view text, float p0,
                                                             float p1, float duration) {
    const std::string_view trimmed = common::trim(text);
    std::vector<Note> notes;
    for (std::size_t at = 0; at < trimmed.size();) {
        const common::Decoded c = common::decode_utf8(trimmed, at);
        // Steps by the decoded byte length, so a multi-byte symbol such as ä counts as one
        // phoneme.
        at += c.length;
        auto phoneme = Phoneme::from_char(c.value);
        if (!phoneme) return std::unexpected(phoneme.error());
        Note note;
        note.phoneme = *phoneme;
        notes.push_back(note);
    }
    // Empty text is a valid, empty syllable; leaving here also keeps `all` above zero for the
    // division below.
    if (notes.empty()) return notes;

    bool has_vowel = false;
    for (const Note& n : notes) has_vowel = has_vowel || n.phoneme.kind() == PhonemeClass::Vowel;
    auto is_nucleus = [has_vowel](const Phoneme& p) {
        return p.kind() == PhonemeClass::Vowel ||
               (!has_vowel && p.kind() == PhonemeClass::Sonorant);
    };

    std::size_t nuclei = 0;
    float others = 0;
    float all = 0;
    for (const Note& n : notes) {
        const float d = default_duration(n.phoneme);
        all += d;
        if (is_nucleus(n.phoneme))
            ++nuclei;
        else
            others += d;
    }
    if (nuclei > 0 && duration > others) {
        // For "ta" over 0.5 s, t keeps 0.1 s and a gets the other 0.4 s.
        const float share = (duration - others) / static_cast<float>(nuclei);
        for (Note& n : notes)
            n.duration = is_nucleus(n.phoneme) ? share : default_duration(n.phoneme);
    } else {
        // For "ta" over 0.08 s the defaults add up to 0.4 s, so the scale is 0.2 and the lengths
        // become 0.02 s and 0.06 s.
        const float scale = std::fmax(duration, 0.0f) / all;
        for (Note& n : notes) n.duration = default_duration(n.phoneme) * scale;
    }

    float total = 0;
    for (const Note& n : notes) total += n.duration;
    float t = 0;
    for (Note& n : notes) {
        if (total > 0.0f) {
            // Positions come from the summed lengths, so each note starts at the pitch where the
            // previous one ended. "ta" over 0.5 s from 100 to 200 Hz gives 100 to 120 for t and
            // 120 to 200 for a.
            n.start_pitch = p0 + (p1 - p0) * t / total;
            n.end_pitch = p0 + (p1 - p0) * (t + n.duration) / total;
        } else {
            n.start_pitch = p0;
            n.end_pitch = p0;
        }
        t += n.duration;
    }
    return notes;
}

}  // namespace vocalizer::sing
