#include "engine/song/note.hpp"

#include <utility>

namespace song::note {

Trajectory trajectory_from_curve(const std::vector<WavePoint>& points, float total) {
    if (points.empty()) return Trajectory{{}, NoteSegment::hold(total)};

    std::vector<NoteSegment> path;
    const WavePoint& first = points.front();
    // An immediate offset to the first value, then a hold until the first point.
    if (first.y != 0.0f) path.push_back({first.y, 0.0f, false, false});
    float covered = first.x * total;
    if (covered > 0.0f) path.push_back(NoteSegment::hold(covered));

    for (std::size_t i = 1; i < points.size(); ++i) {
        const WavePoint& from = points[i - 1];
        const WavePoint& to = points[i];
        path.push_back({to.y - from.y, to.x * total - from.x * total, from.ease_in, from.ease_out});
        covered = to.x * total;
    }
    // Hold the last value to the end of the note.
    if (total > covered || path.empty()) path.push_back(NoteSegment::hold(total - covered));

    Trajectory result;
    result.last_segment = path.back();
    path.pop_back();
    result.segments = std::move(path);
    return result;
}

float Note::duration() const {
    float sum = 0.0f;
    for (const NoteSegment& segment : segments) sum += segment.duration;
    return last_segment.duration + sum;
}

std::vector<WavePoint> Note::pitch_curve() const {
    if (segments.empty() && last_segment.delta == 0.0f) return {};
    const float total = duration();
    const auto position = [total](float t) { return total > 0.0f ? t / total : 0.0f; };

    std::vector<WavePoint> points;
    points.reserve(segments.size() + 2);
    float t = 0.0f;
    float y = 0.0f;
    const auto walk = [&](const NoteSegment& segment) {
        points.push_back({position(t), y, segment.ease_in, segment.ease_out});
        t += segment.duration;
        y += segment.delta;
    };
    for (const NoteSegment& segment : segments) walk(segment);
    walk(last_segment);
    points.push_back({position(t), y, false, false});

    // An immediate offset at the start becomes the curve's first value.
    if (points.size() >= 2 && points[1].x == 0.0f) points.erase(points.begin());
    return points;
}

void Note::set_pitch_curve(const std::vector<WavePoint>& points) {
    set_trajectory(trajectory_from_curve(points, duration()));
}

void Note::set_trajectory(Trajectory path) {
    segments = std::move(path.segments);
    last_segment = path.last_segment;
}

Note Note::apply_override(const NoteOverride& change) const {
    Note result = *this;
    const float total = change.duration ? *change.duration : duration();
    if (change.pitch_curve) {
        result.set_trajectory(trajectory_from_curve(*change.pitch_curve, total));
    } else if (change.glide) {
        result.set_trajectory(trajectory_from_curve(ramp_curve(*change.glide, true, true), total));
    } else if (change.duration) {
        result.set_trajectory(trajectory_from_curve(pitch_curve(), total));
    }
    if (change.pitch) result.pitch = *change.pitch;
    if (change.start) result.start = *change.start;
    if (change.volume) result.volume = *change.volume;
    if (change.text) result.text = *change.text;
    return result;
}

}  // namespace song::note
