#include "engine/song/note.hpp"

#include <cmath>
#include <span>
#include <utility>

namespace song::note {

namespace {

// Values that read and write alike: equal (so -0 and 0), or both not-a-number.
bool same_value(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool same_points(const std::vector<WavePoint>& a, const std::vector<WavePoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_value(a[i].x, b[i].x) || !same_value(a[i].y, b[i].y) ||
            a[i].ease_in != b[i].ease_in || a[i].ease_out != b[i].ease_out)
            return false;
    return true;
}

bool same_segment(const NoteSegment& a, const NoteSegment& b) {
    return same_value(a.delta, b.delta) && same_value(a.duration, b.duration) &&
           a.ease_in == b.ease_in && a.ease_out == b.ease_out;
}

bool same_path(const Trajectory& path, std::span<const NoteSegment> segments,
               const NoteSegment& last) {
    if (path.segments.size() != segments.size() || !same_segment(path.last_segment, last))
        return false;
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (!same_segment(path.segments[i], segments[i])) return false;
    return true;
}

float length_of(std::span<const NoteSegment> segments, const NoteSegment& last) {
    float sum = 0.0f;
    for (const NoteSegment& segment : segments) sum += segment.duration;
    return last.duration + sum;
}

std::vector<WavePoint> curve_of(std::span<const NoteSegment> segments, const NoteSegment& last) {
    if (segments.empty() && last.delta == 0.0f) return {};
    const float total = length_of(segments, last);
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
    walk(last);
    points.push_back({position(t), y, false, false});

    // An offset at the start is laid as a jump of no length: the curve starts at the value
    // jumped to. A first stretch of no length that changes nothing is a point of the curve
    // itself (a curve whose first points share x 0) and stays; it has the next point's value, so
    // keeping it changes nothing in the sound.
    const NoteSegment& first = segments.empty() ? last : segments.front();
    if (points[1].x == 0.0f && first.delta != 0.0f) points.erase(points.begin());
    return points;
}

}  // namespace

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
    return length_of(segments, last_segment);
}

std::vector<WavePoint> Note::pitch_curve() const {
    return curve_of(segments, last_segment);
}

void Note::set_pitch_curve(const std::vector<WavePoint>& points) {
    const float total = duration();
    set_trajectory(trajectory_from_curve(points, total));
    if (points.empty()) return;
    // The path is written as its own curve over its own length. Where reading that back lays a
    // path with another curve or length (the products and sums of laying round), the curve given
    // here is kept: laid over the same length it makes this path exactly.
    const std::vector<WavePoint> own = pitch_curve();
    const float length = duration();
    const Trajectory again = trajectory_from_curve(own, length);
    if (!same_points(curve_of(again.segments, again.last_segment), own) ||
        !same_value(length_of(again.segments, again.last_segment), length))
        pitch_origin = PitchOrigin{points, total};
}

const PitchOrigin* Note::pitch_origin_of_path() const {
    if (!pitch_origin) return nullptr;
    const Trajectory laid = trajectory_from_curve(pitch_origin->points, pitch_origin->total);
    return same_path(laid, segments, last_segment) ? &*pitch_origin : nullptr;
}

void Note::set_trajectory(Trajectory path) {
    segments = std::move(path.segments);
    last_segment = path.last_segment;
    pitch_origin.reset();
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
