/*
 * Writes the body of a sound block, one harmonic or directive per line, appended to the caller's
 * string. `serialize_sound` fixes the order and decides which fields appear, and the helpers spell
 * the lines. Harmonics are the only lines without an "@" keyword, and they need care because some
 * wave names would read back as something else. Numbers are in trimmed form, and curve shapes come
 * from `curve_suffix`.
 */
#include "engine/track/serialize/sounds.hpp"

#include <cmath>

#include "engine/track/serialize/curves.hpp"
#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

namespace {

using song::sound::Harmonic;
using song::sound::Sound;

// One unit of 32-bit precision at 1. Not-a-number counts as different, so it is written.
bool differs_from_one(float value) {
    // The negated form matters: `> 1.1920929e-7f` would be false for not-a-number and drop the
    // value.
    return !(std::fabs(value - 1.0f) <= 1.1920929e-7f);
}

void line(std::string& out, std::string_view text) {
    out += text;
    out += '\n';
}

void directive(std::string& out, std::string_view name, float value) {
    out += '@';
    out += name;
    out += ' ';
    out += trim_float(value);
    out += '\n';
}

// Whether the plain spelling "<wave>[@m] <weight>" can read back as this very wave name: the short
// names tri and square always stand for built-in waves, "wave" starts the document-wave form,
// and an "@" inside the name would be read as the multiplier.
bool plain_spelling_keeps_name(std::string_view wave) {
    return wave != "tri" && wave != "square" && wave != "wave" &&
           wave.find('@') == std::string_view::npos;
}

// Names that stand for a built-in wave at another multiplier unless an "@" follows them.
bool needs_multiplier(std::string_view wave) {
    return wave == "sub" || wave == "fifth" || wave == "octave";
}

// A wave "sine" at multiplier 2 and weight 0.5 gives "sine@2 0.5". A document wave named "tri"
// with the same values and no duty gives "wave@2 tri 0.5", which keeps it apart from the built-in
// one.
void write_harmonic(std::string& out, const Harmonic& harmonic) {
    const bool multiplier = differs_from_one(harmonic.multiplier);
    // A positive duty selects the plain form even for the reserved names, so "square" at weight 1
    // and duty 0.25 gives "square 1 duty 0.25".
    if (plain_spelling_keeps_name(harmonic.wave) || harmonic.duty > 0.0f) {
        out += harmonic.wave;
        if (multiplier) {
            out += '@';
            out += trim_float(harmonic.multiplier);
        } else if (needs_multiplier(harmonic.wave)) {
            // An explicit multiplier of 1 keeps "sub", "fifth" and "octave" from being read at
            // their built-in multipliers. The "wave" form below needs no such mark, because the
            // name there follows the keyword.
            out += "@1";
        }
    } else {
        // A document wave whose name the plain spelling would change.
        out += "wave";
        if (multiplier) {
            out += '@';
            out += trim_float(harmonic.multiplier);
        }
        out += ' ';
        out += harmonic.wave;
    }
    out += ' ';
    out += trim_float(harmonic.weight);
    if (harmonic.duty > 0.0f) {
        out += " duty ";
        out += trim_float(harmonic.duty);
    }
    out += '\n';
}

// Expects a sound with a voice name, which `serialize_sound` checks. Parameters are written as
// name and value pairs in stored order, and an ensemble of 0 or 1 is left out.
void write_voice(std::string& out, const Sound& sound) {
    out += "@voice ";
    out += sound.voice;
    for (const auto& param : sound.voice_params) {
        out += ' ';
        out += song::sound::voice_param_name(param.kind);
        out += ' ';
        out += trim_float(param.value);
    }
    if (sound.ensemble > 1) {
        out += " ensemble ";
        out += std::to_string(sound.ensemble);
    }
    out += '\n';
}

// The values are told apart by position alone, so the time is written only after an amount;
// without one it would stand in the amount's place. A cutoff of 800, an amount of 400 and a linear
// time of 0.5 give "@filter 800 400 0.5 linear".
void write_filter(std::string& out, const Sound& sound) {
    out += "@filter ";
    out += trim_float(sound.filter_cutoff);
    if (sound.filter_env_amount != 0.0f) {
        out += ' ';
        out += trim_float(sound.filter_env_amount);
        if (sound.filter_env_time.time > 0.0f) {
            out += ' ';
            out += trim_float(sound.filter_env_time.time);
            out += curve_suffix(sound.filter_env_time.ease_in, sound.filter_env_time.ease_out);
        }
    }
    out += '\n';
}

}  // namespace

// Returns the line without its end, which `line` adds. A label "attack" with a time of 0.5 and
// only ease-out set gives "@attack 0.5 ease-out".
std::string format_envelope(std::string_view label, const song::sound::CurvedTime& time) {
    std::string out = "@";
    out += label;
    out += ' ';
    out += trim_float(time.time);
    out += curve_suffix(time.ease_in, time.ease_out);
    return out;
}

// Rate comes before depth, and the wave is last so that it can be left out. An empty wave name
// means sine, so both are written the same way.
std::string format_modulation(std::string_view label, const song::sound::Modulation& modulation) {
    std::string out = "@";
    out += label;
    out += ' ';
    out += trim_float(modulation.rate);
    out += ' ';
    out += trim_float(modulation.depth);
    if (!modulation.wave.empty() && modulation.wave != "sine") {
        out += ' ';
        out += modulation.wave;
    }
    return out;
}

void serialize_sound(const Sound& sound, std::string& out) {
    for (const Harmonic& harmonic : sound.harmonics) write_harmonic(out, harmonic);

    for (const auto& zone : sound.samples) {
        out += "@sample \"";
        out += zone.path;
        out += '"';
        // The key range is added only for a zone that does not cover everything: low 36 and high
        // 48 give " @ 36..48" after the quoted path.
        if (!zone.covers_all()) {
            out += " @ ";
            out += trim_float(zone.low);
            out += "..";
            out += trim_float(zone.high);
        }
        out += '\n';
    }

    if (!sound.voice.empty()) write_voice(out, sound);

    // The rate is tied to the offsets: without offsets no rate is written, whatever it holds.
    if (!sound.arpeggio.empty()) {
        out += "@arpeggio";
        for (float offset : sound.arpeggio) {
            out += ' ';
            out += trim_float(offset);
        }
        out += " rate ";
        out += trim_float(sound.arpeggio_rate);
        out += '\n';
    }

    // Zero is the value left out for these fields, and the exact comparison keeps negative and
    // very small settings in the text.
    if (sound.distortion != 0.0f) directive(out, "distortion", sound.distortion);
    if (sound.detune != 0.0f) directive(out, "detune", sound.detune);
    if (sound.vol_jitter != 0.0f) directive(out, "vol-jitter", sound.vol_jitter);
    if (sound.steps != 0) line(out, "@steps " + std::to_string(sound.steps));

    // A stage with a time of 0 is dropped together with its curve shape, so a shape alone does not
    // appear in the text.
    if (sound.attack.time > 0.0f) line(out, format_envelope("attack", sound.attack));
    if (sound.decay.time > 0.0f) line(out, format_envelope("decay", sound.decay));
    if (sound.release.time > 0.0f) line(out, format_envelope("release", sound.release));

    // Left out at 1 rather than 0, so a sustain of 0 is written.
    if (differs_from_one(sound.sustain)) directive(out, "sustain", sound.sustain);
    if (sound.noise != 0.0f) directive(out, "noise", sound.noise);

    // The depth decides: at 0 the rate and wave are not written either.
    if (sound.vibrato.depth > 0.0f) line(out, format_modulation("vibrato", sound.vibrato));
    if (sound.tremolo.depth > 0.0f) line(out, format_modulation("tremolo", sound.tremolo));

    // The time decides although the amount is written first; an amount of 0 still appears when the
    // time is above 0.
    if (sound.slide_time > 0.0f) {
        out += "@slide ";
        out += trim_float(sound.slide_amount);
        out += ' ';
        out += trim_float(sound.slide_time);
        out += '\n';
    }

    // The cutoff switches the whole line, so envelope settings without a cutoff above 0 are not
    // written.
    if (sound.filter_cutoff > 0.0f) write_filter(out, sound);
    if (sound.duty_sweep != 0.0f) directive(out, "duty_sweep", sound.duty_sweep);
    if (differs_from_one(sound.volume)) directive(out, "volume", sound.volume);
}

// Gives the same text as `serialize_sound`, as a new string for callers with nothing to append to.
std::string format_sound(const Sound& sound) {
    std::string out;
    serialize_sound(sound, out);
    return out;
}

}  // namespace track::serialize
