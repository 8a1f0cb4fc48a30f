#include "engine/song/tempo.hpp"

#include <cmath>

namespace song {

namespace {

// Below this change of tempo over the span the ramp counts as constant.
constexpr float constant_threshold = 1e-4f;

// A ramp over no beats, or over infinitely many, has no usable slope (its integral comes out as
// 0/0 or 0*inf); the tempo is then taken as constant, which is the exact limit for the
// infinite span.
bool is_ramp(const Tempo& t) {
    const float r = t.end_ratio - 1.0f;
    return !(std::abs(r) < constant_threshold) && t.span != 0.0f && !std::isinf(t.span);
}

}  // namespace

float Tempo::seconds_at(float beat) const {
    const float s = bpm / 60.0f;
    if (!is_ramp(*this)) return beat / s;
    const float r = end_ratio - 1.0f;
    return (span / (s * r)) * std::log1p(beat * r / span);
}

float Tempo::span_seconds(float from, float length) const {
    return seconds_at(from + length) - seconds_at(from);
}

float Tempo::beat_at(float seconds) const {
    const float s = bpm / 60.0f;
    if (!is_ramp(*this)) return seconds * s;
    const float r = end_ratio - 1.0f;
    return (span / r) * std::expm1(seconds * s * r / span);
}

}  // namespace song
