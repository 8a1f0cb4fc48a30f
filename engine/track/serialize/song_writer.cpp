/*
 * Writes the body of a song block by appending one directive per line to the caller's string, in a
 * fixed order from tempo to jumps. Optional fields are written when they are set, and fields with
 * a default when they differ from it, except that an unbound tempo gets its line even at the
 * default. Both kinds of jump share `append_jump_clauses`, which adds everything after the target
 * and leaves the line end to its caller.
 */
#include "engine/track/serialize/song_writer.hpp"

#include <cmath>
#include <cstdint>
#include <variant>

#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

namespace {

// The gap between 1 and the next larger 32-bit float, so ratios and scales with only a last-digit
// rounding difference count as 1.
constexpr float tolerance = 1.1920929e-7f;

bool differs_from_one(float x) {
    // Not-a-number is written too, so that it reads back as it was.
    return !(std::fabs(x - 1.0f) <= tolerance);
}

// A plays count is whole: negative and not-a-number give 0, beyond the range its top.
std::uint32_t plays_count(float value) {
    // Written as a negated comparison so that not-a-number, for which every ordering comparison is
    // false, also gives 0.
    if (!(value > 0.0f)) return 0;
    // 4294967296 is 2^32, one past the largest count. Converting a float that large to 32 bits is
    // undefined, so the check must come before the cast, which then drops the fraction: 2.9 gives
    // 2.
    if (value >= 4294967296.0f) return UINT32_MAX;
    return static_cast<std::uint32_t>(value);
}

// Gives source, comparison and value in that order. A source that is neither a parameter nor the
// plays count is written as "random", and only a plays value is reduced to a whole number.
void append_condition(std::string& line, const multisong::Condition& condition) {
    line += " if ";
    if (const auto* param = std::get_if<multisong::ParamSource>(&condition.source))
        line += param->name;
    else if (std::holds_alternative<multisong::PlaysSource>(condition.source))
        line += "plays";
    else
        line += "random";
    line += ' ';
    line += multisong::comparison_symbol(condition.comparison);
    line += ' ';
    if (std::holds_alternative<multisong::PlaysSource>(condition.source))
        line += std::to_string(plays_count(condition.value));
    else
        line += plain_float(condition.value);
}

// The end tempo is written as a tempo, not as the stored ratio: 120 with a ratio of 1.5 gives
// "@tempo 120 180".
void append_tempo_line(std::string& out, float tempo, float end_ratio) {
    out += "@tempo ";
    out += plain_float(tempo);
    if (differs_from_one(end_ratio)) {
        out += ' ';
        out += plain_float(tempo * end_ratio);
    }
    out += '\n';
}

}  // namespace

// Each clause starts with a space, since the line already ends in the jump target. The skip is a
// bare number without a keyword, so it has to come first, right after the target.
void append_jump_clauses(std::string& line, const multisong::Jump& jump) {
    if (jump.skip != 0.0f) {
        line += ' ';
        line += plain_float(jump.skip);
    }
    if (const auto* carry = std::get_if<multisong::TempoCarry>(&jump.tempo)) {
        // The two bytes are the multiplication sign in UTF-8. It marks a factor on the tempo,
        // where the same number without it would be a tempo in its own right.
        line += " tempo \xC3\x97";
        line += plain_float(carry->factor);
    } else if (const auto* set = std::get_if<multisong::TempoSet>(&jump.tempo)) {
        line += " tempo ";
        line += plain_float(set->bpm);
    }
    if (jump.via) {
        line += " via ";
        line += jump.via->motif;
        line += " sound ";
        line += jump.via->sound;
    }
    if (jump.condition) append_condition(line, *jump.condition);
}

void serialize_song(const multisong::Song& song, std::string& out) {
    if (!song.tempo_binding) {
        append_tempo_line(out, song.tempo, song.end_ratio);
    } else {
        // A bound tempo still sets the beat clock; a "@tempo param" line alone would read back
        // with the default tempo, so a non-default one is written on its own line first.
        if (song.tempo != 120.0f || differs_from_one(song.end_ratio))
            append_tempo_line(out, song.tempo, song.end_ratio);
        out += "@tempo param ";
        out += song.tempo_binding->param;
        if (differs_from_one(song.tempo_binding->scale)) {
            out += ' ';
            out += plain_float(song.tempo_binding->scale);
        }
        out += '\n';
    }
    // Both numbers are written when either differs from 4, so three beats of a quarter give
    // "@signature 3 4".
    if (song.beats_per_bar != 4 || song.beat_unit != 4)
        out += "@signature " + std::to_string(song.beats_per_bar) + " " +
               std::to_string(song.beat_unit) + "\n";
    // Tests whether a seed is set, so a seed of 0 is still written.
    if (song.seed) out += "@seed " + std::to_string(*song.seed) + "\n";
    for (const auto& [name, value] : song.params)
        out += "@param " + name + " " + plain_float(value) + "\n";
    if (song.length) out += "@length " + plain_float(*song.length) + "\n";
    for (const std::string& layer : song.layers) out += "@layer " + layer + "\n";
    for (const multisong::Marker& marker : song.markers)
        out += "@marker " + plain_float(marker.beat) + " " + marker.name + "\n";
    for (const multisong::Jump& jump : song.jumps) {
        std::string line = "@jump " + jump.target;
        append_jump_clauses(line, jump);
        out += line;
        out += '\n';
    }
    for (const multisong::JumpAt& jump_at : song.jump_ats) {
        std::string line = "@jump-at ";
        // The position is either a beat number or a name, and it stands before the target: beat 16
        // and target "chorus" give "@jump-at 16 chorus".
        if (const auto* beat = std::get_if<float>(&jump_at.at))
            line += plain_float(*beat);
        else
            line += std::get<std::string>(jump_at.at);
        line += ' ';
        line += jump_at.jump.target;
        append_jump_clauses(line, jump_at.jump);
        out += line;
        out += '\n';
    }
}

}  // namespace track::serialize
