/*
 * Evaluates piecewise curves in which the flags of a segment's starting point shape it. Both
 * readers scan the list in order for the segment holding x, so x must ascend from point to point.
 * They then turn x into a fraction of that segment and blend the two y values through
 * shaped_value.
 */
#include "engine/song/curve.hpp"

#include <cmath>

namespace song {

namespace {

constexpr float half_pi = 1.5707964f;
constexpr float pi = 3.1415927f;

// Fraction along a segment that starts at `from` and is `span` long; a segment without positive
// length counts as already passed.
float fraction(float x, float from, float span) {
    // With a first point at 0 and a last at 1 the wrapping segment has no length, so x = 1 gives a
    // fraction of 1 and reads the first point's value instead of dividing by zero.
    return span > 0 ? (x - from) / span : 1.0f;
}

float point_value(const WavePoint& a, const WavePoint& b, float u) {
    return shaped_value(a.y, b.y, a.ease_in, a.ease_out, u);
}

}  // namespace

float shape(bool ease_in, bool ease_out, float u) {
    if (ease_in && ease_out) return (1.0f - std::cos(u * pi)) / 2.0f;
    if (ease_in) return 1.0f - std::cos(u * half_pi);
    if (ease_out) return std::sin(u * half_pi);
    return u;
}

float shaped_value(float y_a, float y_b, bool ease_in, bool ease_out, float u) {
    return std::fma(y_b - y_a, shape(ease_in, ease_out, u), y_a);
}

std::string_view curve_word(bool ease_in, bool ease_out) {
    if (ease_in && ease_out) return "ease";
    if (ease_in) return "ease-in";
    if (ease_out) return "ease-out";
    return "linear";
}

std::optional<CurveShape> curve_from_word(std::string_view word) {
    if (word == "linear") return CurveShape{false, false};
    if (word == "ease-in") return CurveShape{true, false};
    if (word == "ease-out") return CurveShape{false, true};
    if (word == "ease") return CurveShape{true, true};
    return std::nullopt;
}

float sample_wave_at(const std::vector<WavePoint>& points, float x) {
    if (points.empty()) return 0.0f;
    const std::size_t m = points.size();
    for (std::size_t k = 0; k + 1 < m; ++k) {
        const WavePoint& a = points[k];
        const WavePoint& b = points[k + 1];
        // The half-open test passes over segments of no length, so where two points share an x the
        // later one's value is read.
        if (a.x <= x && x < b.x) return point_value(a, b, fraction(x, a.x, b.x - a.x));
    }
    // Before the first point or from the last one on: the segment that wraps from the last point
    // to the first point of the next cycle.
    const WavePoint& last = points[m - 1];
    const WavePoint& first = points[0];
    // Adding 1 moves an early x past the last point: with points at 0.25 and 0.75, x = 0.1 becomes
    // 1.1 and u is (1.1 - 0.75) / 0.5 = 0.7.
    const float wrapped = x < first.x ? x + 1.0f : x;
    const float u = fraction(wrapped, last.x, first.x + 1.0f - last.x);
    return point_value(last, first, u);
}

std::vector<float> sample_wave(const std::vector<WavePoint>& points, std::size_t size) {
    if (points.empty()) return {};
    if (points.size() == 1) return std::vector<float>(size, points[0].y);
    std::vector<float> table(size);
    // The grid stops short of 1, where the next cycle begins: size 4 reads 0, 0.25, 0.5 and 0.75.
    for (std::size_t i = 0; i < size; ++i)
        table[i] = sample_wave_at(points, static_cast<float>(i) / static_cast<float>(size));
    return table;
}

float sample_envelope(const std::vector<WavePoint>& points, float x) {
    if (points.empty()) return 0.0f;
    if (points.size() == 1 || x <= points[0].x) return points[0].y;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const WavePoint& a = points[k];
        const WavePoint& b = points[k + 1];
        // No lower bound is needed, as the check above and the earlier passes have ruled out x
        // below a.x.
        if (x < b.x) return point_value(a, b, fraction(x, a.x, b.x - a.x));
    }
    return points.back().y;
}

std::vector<WavePoint> ramp_curve(float amount, bool ease_in, bool ease_out) {
    if (amount == 0.0f) return {};
    return {{0.0f, 0.0f, ease_in, ease_out}, {1.0f, amount, false, false}};
}

std::vector<WavePoint> volume_ramp(float target, bool ease_in, bool ease_out) {
    if (target == 1.0f) return {};
    return {{0.0f, 1.0f, ease_in, ease_out}, {1.0f, target, false, false}};
}

}  // namespace song
