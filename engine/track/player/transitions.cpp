/*
 * Renders a motif to a stereo buffer and works out the mixer frame where a stinger begins. The two
 * functions share no state. Rendering goes through the ordinary layer renderer, while the start
 * frame is found by converting frames to beats, rounding up, and converting back.
 */
#include "engine/track/player/transitions.hpp"

#include <cmath>
#include <new>

#include "common/frame_rate.hpp"
#include "engine/song/layer.hpp"
#include "engine/track/player/render_layer.hpp"

namespace track::player {

std::expected<std::vector<float>, PlayerError> render_motif(
    const SoundBank& bank, const std::string& motif, const std::string& sound,
    const song::Tempo& tempo, const std::optional<std::filesystem::path>& base_directory,
    float transpose) {
    try {
        song::note::Layer layer;
        song::note::MotifInstance instance;
        instance.name = motif;
        instance.start = 0.0f;
        instance.sound = sound;
        instance.transpose = transpose;
        layer.motifs.push_back(std::move(instance));
        // The layer itself stays unnamed and holds one instance, so the motif's own start at beat
        // 0 is the start of the buffer.
        return render_layer(layer, bank, base_directory, tempo);
    } catch (const std::bad_alloc&) {
        return std::unexpected(PlayerError::OutOfMemory{"motif '" + motif + "'"});
    }
}

std::uint64_t stinger_start_frame(std::uint64_t position, const song::Tempo& tempo,
                                  StingerAlignment alignment, float beats_per_bar) {
    if (alignment == StingerAlignment::Immediate) return position;
    // A bar shorter than one beat, or NaN, counts as one beat, which also keeps the division below
    // from being by zero.
    const float unit = alignment == StingerAlignment::NextBar
                           ? (beats_per_bar > 1.0f ? beats_per_bar : 1.0f)
                           : 1.0f;
    const auto seconds = static_cast<float>(common::frames_to_seconds(position));
    const float beat = tempo.beat_at(seconds);
    // Floor plus one is strictly later: with 4-beat bars, beat 5.3 gives 8, and beat 8 gives 12.
    float target = (std::floor(beat / unit) + 1.0f) * unit;
    std::uint64_t frame = common::seconds_to_frames(tempo.seconds_at(target));
    // Rounding in the beat conversion can land a position that sits exactly on a beat just
    // before it; the stinger still goes to the next one.
    for (int more = 0; more < 2 && frame <= position && std::isfinite(target); ++more) {
        target += unit;
        frame = common::seconds_to_frames(tempo.seconds_at(target));
    }
    return frame;
}

}  // namespace track::player
