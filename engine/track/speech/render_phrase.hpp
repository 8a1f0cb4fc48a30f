#pragma once
// A phrase of voice notes sung by a voice sound: the words split into syllables and phonemes,
// timed and pitched by the notes, sung solo or by the sound's ensemble, and shaped by the notes'
// volumes.

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "engine/song/sound.hpp"
#include "engine/track/player/player_error.hpp"
#include "engine/track/speech/phrase_note.hpp"
#include "vocalizer/sung_note.hpp"
#include "vocalizer/voice.hpp"

namespace track::speech {

// The sound's voice: its preset ("unknown voice" for a name that is none), then each of its
// overrides in order (formant-shift sets the formant scale, tilt the softness).
std::expected<vocalizer::Voice, player::PlayerError> sound_voice(const song::sound::Sound& sound);

// The seconds a phrase's notes take one after the other: each note's duration (0 when negative
// or NaN) and the gap to the next note's start.
float phrase_seconds(std::span<const PhraseNote> notes);

// The phrase's phonemes with their lengths and pitches, and each note's first sample in the
// phrase (plus one past the last note's end). Fails with "note on voice sound '{name}' has no
// text" or "invalid note text: " and the phoneme error.
struct Phonemes {
    std::vector<vocalizer::sing::Note> notes;
    std::vector<std::size_t> note_starts;
};
std::expected<Phonemes, player::PlayerError> phrase_phonemes(std::string_view sound_name,
                                                             std::span<const PhraseNote> notes);

// A phrase checked and ready to sing: everything `render_phrase` can fail on is behind it, and
// the number of samples it will make is known.
struct PreparedPhrase {
    vocalizer::Voice voice;
    Phonemes phonemes;
    // Per note: its volume times the sound's, and its volume curve.
    std::vector<float> gains;
    std::vector<std::vector<song::WavePoint>> volume_curves;
    std::size_t singers = 0;
    std::size_t length = 0;
};

// The checks of `render_phrase` in its order (the sound's voice, the phrase's length, its
// phonemes), then the phrase ready to sing.
std::expected<PreparedPhrase, player::PlayerError> prepare_phrase(
    std::string_view sound_name, const song::sound::Sound& sound,
    std::span<const PhraseNote> notes);

// The samples of a prepared phrase, `phrase.length` of them.
std::vector<float> sing_phrase(const PreparedPhrase& phrase);

// Mono samples at 44100 Hz starting at the first note's start. Each note's samples are scaled by
// its volume, the sound's gain and its volume curve over the note's time; samples past the last
// note's time (the late onsets of an ensemble) keep the last note's end value. `prepare_phrase`,
// then `sing_phrase`.
std::expected<std::vector<float>, player::PlayerError> render_phrase(
    std::string_view sound_name, const song::sound::Sound& sound,
    std::span<const PhraseNote> notes);

}  // namespace track::speech
