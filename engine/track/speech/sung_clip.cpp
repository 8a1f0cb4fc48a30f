/*
 * Serves samples that render_phrase has made in full beforehand, so playing is only copying. fill
 * and try_seek share one read position, which stays within 0 and the sample count.
 */
#include "engine/track/speech/sung_clip.hpp"

#include <algorithm>
#include <cmath>

#include "common/frame_rate.hpp"
#include "engine/track/speech/render_phrase.hpp"

namespace track::speech {

std::size_t SungClip::fill(std::span<float> out) {
    // The position never exceeds the sample count, so this subtraction cannot wrap; at the end it
    // gives 0.
    const std::size_t count = std::min(out.size(), samples_.size() - position_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), count, out.begin());
    position_ += count;
    return count;
}

std::optional<common::Duration> SungClip::total_duration() const {
    return common::from_seconds(common::frames_to_seconds(samples_.size()));
}

std::expected<void, common::TextError> SungClip::try_seek(common::Duration position) {
    const std::uint64_t sample = common::seconds_to_frames(common::to_seconds(position));
    position_ = static_cast<std::size_t>(std::min<std::uint64_t>(sample, samples_.size()));
    return {};
}

std::expected<SungClip, player::PlayerError> sing_note(std::string_view sound_name,
                                                       const song::sound::Sound& sound,
                                                       std::string_view text, float semitones,
                                                       float duration) {
    // A text of nothing but apostrophes becomes empty, which phrase_phonemes refuses as a note
    // without text.
    const std::size_t words = text.find_first_not_of('\'');
    PhraseNote note;
    note.text =
        std::string(words == std::string_view::npos ? std::string_view{} : text.substr(words));
    // A single point keeps the pitch flat over the note: 0 semitones give 440 Hz, 12 give 880 Hz.
    note.frequency = {{0.0f, 440.0f * std::exp2(semitones / 12.0f), true, true}};
    note.duration = duration;
    auto samples = render_phrase(sound_name, sound, std::span<const PhraseNote>(&note, 1));
    if (!samples) return std::unexpected(samples.error());
    return SungClip(std::move(*samples));
}

}  // namespace track::speech
