/*
 * Groups a layer's voice notes into phrases and has each one sung as a single piece.
 * gather_phrases sorts the placed notes and converts them through phrase_note, prepare_voice_notes
 * looks up each phrase's sound and prepares it, and render_voice_notes sings what was prepared.
 * Phrases are checked in time order and the first error ends the pass, so the earliest faulty
 * phrase decides the result.
 */
#include "engine/track/player/phrases.hpp"

#include <algorithm>
#include <utility>

#include "common/frame_rate.hpp"
#include "engine/track/format/float_order.hpp"

namespace track::player {

speech::PhraseNote phrase_note(const PlacedNote& placed, const song::Tempo& tempo) {
    const song::note::Note& note = placed.note;
    // The voicing must carry a tuning: the pointer is dereferenced unchecked.
    const song::Tuning& tuning = *placed.voicing.tuning;
    const float root = placed.voicing.root;
    speech::PhraseNote out;
    out.text = note.text;
    out.frequency = note.pitch_curve();
    // Curve values are offsets from the note's pitch: pitch 60 with a point at 2 is converted as
    // 62. Without a curve, a single point at time 0 holds the plain pitch.
    if (out.frequency.empty())
        out.frequency = {{0.0f, song::pitch_to_frequency_in(tuning, note.pitch, root), true, true}};
    else
        for (song::WavePoint& point : out.frequency)
            point.y = song::pitch_to_frequency_in(tuning, note.pitch + point.y, root);
    out.volume_curve = note.volume_curve;
    const float start = tempo.seconds_at(note.start);
    out.start = start;
    // Both ends are converted and subtracted because under a tempo ramp the same number of beats
    // lasts differently depending on where it lies.
    out.duration = tempo.seconds_at(note.start + note.duration()) - start;
    out.volume = note.volume;
    out.text_apostrophe = note.text_apostrophe;
    return out;
}

std::vector<Phrase> gather_phrases(std::vector<PlacedNote> voice_notes, const song::Tempo& tempo) {
    // Stability matters: notes with equal starts keep their incoming order, which decides the
    // phrase an apostrophe note joins.
    std::stable_sort(voice_notes.begin(), voice_notes.end(),
                     [](const PlacedNote& a, const PlacedNote& b) {
                         return format::total_order_less(a.note.start, b.note.start);
                     });
    std::vector<Phrase> phrases;
    for (const PlacedNote& placed : voice_notes) {
        // Only the last phrase is considered. With sounds A, B, A in time order, an apostrophe on
        // the third note still opens a new phrase.
        if (placed.note.text_apostrophe && !phrases.empty() &&
            phrases.back().sound == placed.note.sound) {
            phrases.back().notes.push_back(phrase_note(placed, tempo));
            continue;
        }
        phrases.push_back({placed.note.sound, {phrase_note(placed, tempo)}});
    }
    return phrases;
}

std::expected<std::vector<PlannedPhrase>, PlayerError> prepare_voice_notes(
    std::vector<PlacedNote> voice_notes, const SoundBank& bank, const song::Tempo& tempo,
    std::optional<std::uint64_t> loop_frames) {
    std::vector<PlannedPhrase> planned;
    for (const Phrase& phrase : gather_phrases(std::move(voice_notes), tempo)) {
        const song::sound::Sound* sound = bank.sound(phrase.sound);
        if (sound == nullptr) return std::unexpected(PlayerError::UnknownSound{phrase.sound});
        const std::uint64_t start = common::seconds_to_frames(phrase.notes.front().start);
        // The loop end is exclusive: with a loop of 48000 frames, a phrase at 47999 is prepared
        // whole and one at 48000 is only checked.
        if (loop_frames && start >= *loop_frames) {
            // Nothing of it would sound; its errors still count.
            if (auto voice = speech::sound_voice(*sound); !voice)
                return std::unexpected(voice.error());
            if (auto text = speech::phrase_phonemes(phrase.sound, phrase.notes); !text)
                return std::unexpected(text.error());
            continue;
        }
        auto prepared = speech::prepare_phrase(phrase.sound, *sound, phrase.notes);
        if (!prepared) return std::unexpected(std::move(prepared.error()));
        planned.push_back({start, std::move(*prepared)});
    }
    return planned;
}

std::expected<std::vector<SungPhrase>, PlayerError> render_voice_notes(
    std::vector<PlacedNote> voice_notes, const SoundBank& bank, const song::Tempo& tempo,
    std::optional<std::uint64_t> loop_frames) {
    // Singing starts once all phrases are prepared, so an error costs no rendering.
    auto planned = prepare_voice_notes(std::move(voice_notes), bank, tempo, loop_frames);
    if (!planned) return std::unexpected(std::move(planned.error()));
    std::vector<SungPhrase> sung;
    sung.reserve(planned->size());
    for (const PlannedPhrase& phrase : *planned)
        sung.push_back({phrase.start, speech::sing_phrase(phrase.phrase)});
    return sung;
}

}  // namespace track::player
