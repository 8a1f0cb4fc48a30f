#pragma once
// A sounding event of a layer or motif, with its pitch path as a chain of shaped segments, and
// the conversions between that path and a pitch curve.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/song/curve.hpp"
#include "engine/song/note_override.hpp"

namespace song::note {

// One stretch of a note's pitch path: a change of `delta` steps over `duration` beats (a jump
// when the duration is 0), shaped as a curve segment.
struct NoteSegment {
    float delta = 0;
    float duration = 0;
    bool ease_in = false;
    bool ease_out = false;

    // A flat stretch: no change over `duration`, shape "ease".
    static NoteSegment hold(float duration) { return {0.0f, duration, true, true}; }

    bool operator==(const NoteSegment&) const = default;
};

// A whole pitch path: the segments before the last, and the last.
struct Trajectory {
    std::vector<NoteSegment> segments;
    NoteSegment last_segment;

    bool operator==(const Trajectory&) const = default;
};

// The pitch path of a note of `total` beats that follows a curve whose x are fractions of the
// note and whose y are pitch offsets in steps. No points give a flat path.
Trajectory trajectory_from_curve(const std::vector<WavePoint>& points, float total);

// The curve a pitch path was laid from and the length it was laid over.
struct PitchOrigin {
    std::vector<WavePoint> points;
    float total = 0;

    bool operator==(const PitchOrigin&) const = default;
};

struct Note {
    // The sound that plays it; empty in a motif, whose placement names the sound.
    std::string sound;
    // Start in beats.
    float start = 0;
    // Pitch in steps at the start.
    float pitch = 0;
    // The pitch path: all segments but the last, then the last one, which every note has.
    std::vector<NoteSegment> segments;
    NoteSegment last_segment = NoteSegment::hold(0.0f);
    float volume = 1;
    // Gain factor over the note (x = fraction of the note); empty = constant.
    std::vector<WavePoint> volume_curve;
    // Words a voice sound sings or speaks on the note; empty = none.
    std::string text;
    // The text was written with a leading apostrophe: the note continues the phrase of the
    // previous note of the same voice sound.
    bool text_apostrophe = false;
    // Arpeggio offsets in semitones replacing the sound's own; empty = none.
    std::vector<float> arpeggio;
    // Arpeggio steps per second.
    float arpeggio_rate = 0;
    // How often the pitch and the volume curve repeat over the note (0 and 1 = once).
    std::uint32_t pitch_repeat = 0;
    std::uint32_t volume_repeat = 0;
    // The curve and length the pitch path was laid from, kept only when the path's own curve laid
    // over its own length (`pitch_curve()` over `duration()`, as the writer spells the note)
    // would give a path of another curve or length: laying a curve rounds, the rounding cannot
    // always be undone, and this gives the path back exactly.
    std::optional<PitchOrigin> pitch_origin;

    // Length in beats: the sum of the durations of the pitch path.
    float duration() const;

    // The pitch path as curve points; empty for a flat path.
    std::vector<WavePoint> pitch_curve() const;
    // Lays the curve over the note's current duration as its pitch path, and keeps the curve as
    // `pitch_origin` where the path's own curve would not give it back.
    void set_pitch_curve(const std::vector<WavePoint>& points);
    // `pitch_origin` when it lays exactly the note's current path; null otherwise (no origin, or
    // the path was changed since).
    const PitchOrigin* pitch_origin_of_path() const;

    // The pitch path as one value. Setting it drops `pitch_origin`.
    Trajectory trajectory() const { return {segments, last_segment}; }
    void set_trajectory(Trajectory path);

    // A copy of the note with the override applied (`index` and `skip` are the placer's).
    Note apply_override(const NoteOverride& change) const;

    bool operator==(const Note&) const = default;
};

}  // namespace song::note
