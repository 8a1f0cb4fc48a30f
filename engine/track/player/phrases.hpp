#pragma once
// The phrase pass of a layer render: the notes of voice sounds gathered into phrases (a note
// whose text starts with an apostrophe continues the phrase of the note before it when both are
// sung by the same sound), each phrase sung as one piece by its sound.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/song/tempo.hpp"
#include "engine/track/player/flatten.hpp"
#include "engine/track/player/player_error.hpp"
#include "engine/track/player/sound_bank.hpp"
#include "engine/track/speech/phrase_note.hpp"
#include "engine/track/speech/render_phrase.hpp"

namespace track::player {

// The notes of one phrase, in time order, and the sound that sings them.
struct Phrase {
    std::string sound;
    std::vector<speech::PhraseNote> notes;
};

// A placed note as a phrase note: its text, its pitch curve as frequencies through its tuning
// (one "ease" point for a flat note), its volume and volume curve, and its start and length in
// seconds of the song.
speech::PhraseNote phrase_note(const PlacedNote& placed, const song::Tempo& tempo);

// The voice notes sorted stably by start, then grouped in that order: a note joins the last
// phrase when its text continues one (`text_apostrophe`) and that phrase has the same sound;
// otherwise it starts a new one.
std::vector<Phrase> gather_phrases(std::vector<PlacedNote> voice_notes, const song::Tempo& tempo);

// A sung phrase and the frame of the layer where it starts (its first note's start).
struct SungPhrase {
    std::uint64_t start = 0;
    std::vector<float> samples;
};

// A phrase ready to sing and the frame of the layer where it starts (its first note's start).
struct PlannedPhrase {
    std::uint64_t start = 0;
    speech::PreparedPhrase phrase;
};

// Every phrase of the voice notes checked and prepared for its sound, not yet sung, with the
// checks and errors of `render_voice_notes` in the same order. With a loop, phrases that start at
// or after its end are checked and left out.
std::expected<std::vector<PlannedPhrase>, PlayerError> prepare_voice_notes(
    std::vector<PlacedNote> voice_notes, const SoundBank& bank, const song::Tempo& tempo,
    std::optional<std::uint64_t> loop_frames);

// Every phrase of the voice notes sung by its sound ("unknown sound" when the bank has none of
// that name). With a loop, phrases that start at or after its end are checked but not sung.
// The first error ends the pass.
std::expected<std::vector<SungPhrase>, PlayerError> render_voice_notes(
    std::vector<PlacedNote> voice_notes, const SoundBank& bank, const song::Tempo& tempo,
    std::optional<std::uint64_t> loop_frames);

}  // namespace track::player
