/*
 * Builds the point lists for a note's pitch and volume. Both builders take a copy from
 * `repeat_envelope` and rewrite only each y, leaving the note unchanged. A missing curve becomes
 * one point at x = 0, so neither result is empty.
 */
#include "engine/track/player/envelopes.hpp"

#include <cmath>

namespace track::player {

std::vector<song::WavePoint> repeat_envelope(const std::vector<song::WavePoint>& points,
                                             std::uint32_t count) {
    // A count of 0 acts like 1, which also keeps the division below from dividing by zero.
    if (count <= 1 || points.empty()) return points;
    const auto parts = static_cast<float>(count);
    std::vector<song::WavePoint> repeated;
    repeated.reserve(points.size() * count);
    for (std::uint32_t j = 0; j < count; ++j) {
        const float offset = static_cast<float>(j) / parts;
        for (song::WavePoint point : points) {
            // With count 2, x = 0.5 in the second copy lands at 0.5 * 0.5 + 0.5 = 0.75. One copy's
            // x = 1 and the next copy's x = 0 both land on 0.5, so a seam can hold two points.
            point.x = std::fma(point.x, 1.0f / parts, offset);
            repeated.push_back(point);
        }
    }
    return repeated;
}

std::vector<song::WavePoint> frequency_envelope(const song::note::Note& note,
                                                const song::Tuning& tuning, float root,
                                                float offset) {
    std::vector<song::WavePoint> points = repeat_envelope(note.pitch_curve(), note.pitch_repeat);
    if (points.empty())
        return {
            {0.0f, song::pitch_to_frequency_in(tuning, note.pitch + offset, root), false, false}};
    // The curve's y is added to the pitch before conversion, so it is a pitch offset, not a
    // frequency factor.
    for (song::WavePoint& point : points)
        point.y = song::pitch_to_frequency_in(tuning, note.pitch + point.y + offset, root);
    return points;
}

std::vector<song::WavePoint> volume_envelope(const song::note::Note& note, float gain) {
    std::vector<song::WavePoint> points = repeat_envelope(note.volume_curve, note.volume_repeat);
    if (points.empty()) return {{0.0f, gain * note.volume, false, false}};
    for (song::WavePoint& point : points) point.y = point.y * note.volume * gain;
    return points;
}

}  // namespace track::player
