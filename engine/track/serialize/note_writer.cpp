#include "engine/track/serialize/note_writer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/track/serialize/curves.hpp"
#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

namespace {

constexpr float tolerance = 1.1920929e-7f;

bool near_one(float x) {
    return std::fabs(x - 1.0f) <= tolerance;
}

// A two-point curve from (0, `from`) to (1, not `from`, linear): exactly what a glide or a
// vol-ramp reads back as. A curve that only comes close keeps its own line, so that reading it
// back gives the same points.
bool is_ramp(const std::vector<song::WavePoint>& curve, float from) {
    return curve.size() == 2 && curve[0].x == 0.0f && curve[0].y == from && curve[1].x == 1.0f &&
           !curve[1].ease_in && !curve[1].ease_out && curve[1].y != from;
}

void append_ramp(std::string& out, std::string_view word, const std::vector<song::WavePoint>& c) {
    out += ' ';
    out += word;
    out += ' ';
    out += trim_float(c[1].y);
    out += curve_suffix(c[0].ease_in, c[0].ease_out);
}

// The pitch curve a note is written with and the length written for it: the note's own curve
// and length, or, where those would read back as another path, the curve the path was laid from
// and the length it was laid over.
struct PitchSpelling {
    float length;
    std::vector<song::WavePoint> curve;
};

PitchSpelling pitch_spelling(const song::note::Note& note) {
    if (const song::note::PitchOrigin* origin = note.pitch_origin_of_path())
        return {origin->total, origin->points};
    return {note.duration(), note.pitch_curve()};
}

void append_positions(std::string& out, const song::note::Note& note, float length) {
    out += trim_float(note.start);
    out += ' ';
    out += trim_float(note.pitch);
    out += ' ';
    out += trim_float(length);
}

void append_options(std::string& out, const song::note::Note& note,
                    const std::vector<song::WavePoint>& pitch) {
    if (!note.text.empty() || note.text_apostrophe) {
        out += " \"";
        if (note.text_apostrophe) out += '\'';
        out += note.text;
        out += '"';
    }
    const bool glide = is_ramp(pitch, 0.0f);
    if (glide) append_ramp(out, "glide", pitch);
    // Not-a-number is written too, so that it reads back as it was.
    if (!near_one(note.volume)) {
        out += " volume ";
        out += trim_float(note.volume);
    }
    const bool ramp = is_ramp(note.volume_curve, 1.0f);
    if (ramp) append_ramp(out, "vol-ramp", note.volume_curve);
    if (!note.arpeggio.empty()) {
        out += " arpeggio";
        for (const float offset : note.arpeggio) {
            out += ' ';
            out += trim_float(offset);
        }
        out += " rate ";
        out += trim_float(note.arpeggio_rate);
    }
    if (const auto repeat = std::max(note.pitch_repeat, note.volume_repeat); repeat >= 2) {
        out += " repeat ";
        out += std::to_string(repeat);
    }
    if (!pitch.empty() && !glide) {
        out += "\n  pitch ";
        out += format_curve_points(pitch);
    }
    if (!note.volume_curve.empty() && !ramp) {
        out += "\n  volume ";
        out += format_curve_points(note.volume_curve);
    }
}

}  // namespace

void append_note_options(std::string& out, const song::note::Note& note) {
    append_options(out, note, pitch_spelling(note).curve);
}

std::string format_note(const song::note::Note& note) {
    const PitchSpelling pitch = pitch_spelling(note);
    std::string out = note.sound;
    out += ' ';
    append_positions(out, note, pitch.length);
    append_options(out, note, pitch.curve);
    return out;
}

std::string format_motif_note(const song::note::Note& note) {
    const PitchSpelling pitch = pitch_spelling(note);
    std::string out;
    append_positions(out, note, pitch.length);
    append_options(out, note, pitch.curve);
    return out;
}

}  // namespace track::serialize
