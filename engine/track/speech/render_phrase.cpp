#include "engine/track/speech/render_phrase.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/frame_rate.hpp"
#include "common/text.hpp"
#include "vocalizer/ensemble.hpp"
#include "vocalizer/sing.hpp"
#include "vocalizer/syllable.hpp"

namespace track::speech {
namespace {

using player::PlayerError;

// The longest phrase sung in one piece, as long as the longest layer.
constexpr float max_phrase_seconds = 3600.0f;

// x at least 0; NaN counts as 0.
float non_negative(float x) {
    return x > 0.0f ? x : 0.0f;
}

// Seconds as a sample index within a phrase (whole samples below).
std::size_t phrase_sample(double seconds) {
    return static_cast<std::size_t>(common::saturating_frames(seconds * common::frame_rate));
}

struct Syllable {
    std::string_view text;
    bool word_start = false;
};

// The words at white space, each word at its apostrophes; empty pieces dropped. The first
// syllable of each word starts it, except the first of a note that continues a word.
std::vector<Syllable> syllables(const PhraseNote& note) {
    std::vector<Syllable> out;
    for (const std::string_view word : common::split_white_space(note.text)) {
        bool first = true;
        std::size_t from = 0;
        while (from <= word.size()) {
            const std::size_t to = std::min(word.find('\'', from), word.size());
            if (to > from) {
                out.push_back({word.substr(from, to - from), first});
                first = false;
            }
            from = to + 1;
        }
    }
    if (note.text_apostrophe && !out.empty()) out.front().word_start = false;
    return out;
}

// The note's length in the phrase: its duration (0 when negative or NaN) and the gap to the
// next note.
float note_time(std::span<const PhraseNote> notes, std::size_t i) {
    const float duration = non_negative(notes[i].duration);
    if (i + 1 == notes.size()) return duration;
    return duration + non_negative(notes[i + 1].start - (notes[i].start + duration));
}

}  // namespace

std::expected<vocalizer::Voice, PlayerError> sound_voice(const song::sound::Sound& sound) {
    auto preset = vocalizer::Voice::from_str(sound.voice);
    if (!preset) return std::unexpected(PlayerError::UnknownVoice{sound.voice});
    vocalizer::Voice voice = *preset;
    for (const song::sound::VoiceOverride& change : sound.voice_params) {
        switch (change.kind) {
            case song::sound::VoiceParam::FormantShift:
                voice.formant_scale = change.value;
                break;
            case song::sound::VoiceParam::Tilt:
                voice.softness = change.value;
                break;
            case song::sound::VoiceParam::Breathiness:
                voice.breathiness = change.value;
                break;
            case song::sound::VoiceParam::Vibrato:
                voice.vibrato = change.value;
                break;
        }
    }
    return voice;
}

float phrase_seconds(std::span<const PhraseNote> notes) {
    float total = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) total += note_time(notes, i);
    return total;
}

std::expected<Phonemes, PlayerError> phrase_phonemes(std::string_view sound_name,
                                                     std::span<const PhraseNote> notes) {
    Phonemes out;
    // The note's start in the phrase, seconds. Summed in double: a float sum of an hour of
    // notes rounds each step to a quarter millisecond and its errors add up.
    double offset = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const PhraseNote& note = notes[i];
        const std::vector<Syllable> parts = syllables(note);
        if (parts.empty())
            return std::unexpected(PlayerError::NoteWithoutText{std::string(sound_name)});
        const float time = note_time(notes, i);
        const float share = time / static_cast<float>(parts.size());
        const float duration = non_negative(note.duration);
        // Where a time of the phrase lies on the note's curve; a note of no length sits at its
        // curve's end.
        // `t` is seconds from the note's start.
        auto pitch_at = [&](float t) {
            const float x = duration > 0.0f ? t / duration : std::numeric_limits<float>::infinity();
            return song::sample_envelope(note.frequency, x);
        };
        const float first = song::sample_envelope(note.frequency, 0.0f);
        const float last = song::sample_envelope(note.frequency, 1.0f);

        out.note_starts.push_back(phrase_sample(offset));
        for (std::size_t k = 0; k < parts.size(); ++k) {
            auto phonemes = vocalizer::sing::syllable(parts[k].text, first, last, share);
            if (!phonemes)
                return std::unexpected(PlayerError::InvalidNoteText{phonemes.error().message()});
            float t = static_cast<float>(k) * share;
            for (std::size_t p = 0; p < phonemes->size(); ++p) {
                vocalizer::sing::Note& sung = (*phonemes)[p];
                sung.word_start = p == 0 && parts[k].word_start;
                sung.start_pitch = pitch_at(t);
                t += sung.duration;
                sung.end_pitch = pitch_at(t);
                out.notes.push_back(sung);
            }
        }
        offset += time;
    }
    out.note_starts.push_back(phrase_sample(offset));
    return out;
}

std::expected<PreparedPhrase, PlayerError> prepare_phrase(std::string_view sound_name,
                                                          const song::sound::Sound& sound,
                                                          std::span<const PhraseNote> notes) {
    auto voice = sound_voice(sound);
    if (!voice) return std::unexpected(voice.error());
    if (!(phrase_seconds(notes) <= max_phrase_seconds))
        return std::unexpected(
            PlayerError::TooLong{fmt::format("the phrase of voice sound '{}'", sound_name)});
    auto phonemes = phrase_phonemes(sound_name, notes);
    if (!phonemes) return std::unexpected(phonemes.error());

    PreparedPhrase phrase;
    phrase.voice = *voice;
    phrase.phonemes = std::move(*phonemes);
    phrase.singers = sound.ensemble;
    for (const PhraseNote& note : notes) {
        phrase.gains.push_back(note.volume * sound.volume);
        phrase.volume_curves.push_back(note.volume_curve);
    }
    phrase.length = phrase.singers < 2
                        ? vocalizer::sing::sung_length(phrase.phonemes.notes, common::frame_rate_f)
                        : vocalizer::ensemble::ensemble_length(
                              phrase.phonemes.notes,
                              vocalizer::ensemble::Ensemble::of_sound(phrase.voice, phrase.singers),
                              common::frame_rate_f);
    return phrase;
}

std::vector<float> sing_phrase(const PreparedPhrase& phrase) {
    const std::vector<vocalizer::sing::Note>& sung = phrase.phonemes.notes;
    std::vector<float> samples =
        phrase.singers < 2
            ? vocalizer::sing::sing(sung, phrase.voice, common::frame_rate_f)
            : vocalizer::ensemble::sing_ensemble(
                  sung, vocalizer::ensemble::Ensemble::of_sound(phrase.voice, phrase.singers),
                  common::frame_rate_f);

    const std::vector<std::size_t>& starts = phrase.phonemes.note_starts;
    const std::size_t count = phrase.gains.size();
    for (std::size_t i = 0; i < count; ++i) {
        const float gain = phrase.gains[i];
        const std::vector<song::WavePoint>& curve = phrase.volume_curves[i];
        const std::size_t from = std::min(starts[i], samples.size());
        // The last note's range runs on over whatever an ensemble sings past its time.
        const std::size_t to =
            i + 1 == count ? samples.size() : std::min(starts[i + 1], samples.size());
        if (curve.empty()) {
            for (std::size_t s = from; s < to; ++s) samples[s] *= gain;
            continue;
        }
        const auto span = static_cast<float>(starts[i + 1] - starts[i]);
        for (std::size_t s = from; s < to; ++s) {
            const float x =
                s < starts[i + 1] && span > 0.0f ? static_cast<float>(s - starts[i]) / span : 1.0f;
            samples[s] *= gain * song::sample_envelope(curve, x);
        }
    }
    return samples;
}

std::expected<std::vector<float>, PlayerError> render_phrase(std::string_view sound_name,
                                                             const song::sound::Sound& sound,
                                                             std::span<const PhraseNote> notes) {
    auto phrase = prepare_phrase(sound_name, sound, notes);
    if (!phrase) return std::unexpected(std::move(phrase.error()));
    return sing_phrase(*phrase);
}

}  // namespace track::speech
