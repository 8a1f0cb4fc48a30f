/*
 * Turns the text of one effect into an Effect value. parse_effect picks a branch by the first
 * token, and that branch draws its arguments from the same Tokens cursor, so the order of the
 * reads is the grammar. Required arguments go through take_float and optional trailing ones
 * through take_optional; the first failure ends the parse and is returned. Limits are applied
 * last, when the effect is built, so an out-of-range number is adjusted and not reported as an
 * error.
 */
#include "engine/track/format/effects.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "engine/track/format/scalars.hpp"

namespace track::format {

namespace {

namespace fx = song::note::effect;
using song::note::Effect;

// Limits a value to lo..hi; not-a-number stays not-a-number.
float limit(float value, float lo, float hi) {
    // Both comparisons are false for not-a-number, so it falls through to the last return.
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

// The value when it is at least `lo`, else `lo` (not-a-number gives `lo`).
float at_least(float value, float lo) {
    // The test is written as >= so that not-a-number fails it and takes the fallback; value < lo ?
    // lo : value would let it through.
    return value >= lo ? value : lo;
}

// The value when it is greater than 0, else 0 (not-a-number gives 0).
float positive_or_zero(float value) {
    return value > 0.0f ? value : 0.0f;
}

// An optional trailing argument: its default when no token is left.
std::expected<float, ParseError> take_optional(Tokens& tokens, float fallback,
                                               std::string_view what, std::size_t line) {
    // Only a missing token gives the default; one that is present but is not a number is an error.
    // Arguments are positional, so a later optional one can be given only after the earlier ones.
    const auto token = tokens.next();
    if (!token) return fallback;
    return parse_float(*token, line, what);
}

// Shared by lowpass and highpass: Plain holds one fixed cutoff, Param a parameter name with a
// cutoff range. For example "lowpass 800" gives Lowpass{800}, and "lowpass param x 200 8000" gives
// LowpassParam{"x", 200, 8000}.
template <class Param, class Plain>
std::expected<Effect, ParseError> parse_pass_filter(Tokens& tokens, std::string_view keyword,
                                                    std::size_t line) {
    // Peek and not next: when the word is not "param" it is the cutoff itself, and take_float
    // below still has to read it.
    if (tokens.peek() == std::optional<std::string_view>("param")) {
        tokens.next();
        // Errors in this form name the effect as "lowpass param" or "highpass param", so they can
        // be told from those of the plain form.
        const std::string effect = fmt::format("{} param", keyword);
        const auto name = tokens.next();
        if (!name)
            return std::unexpected(
                err(line, fmt::format("effect '{}' needs a parameter name", effect)));
        const auto min = take_float(tokens, effect, "min cutoff", line);
        if (!min) return std::unexpected(min.error());
        const auto max = take_float(tokens, effect, "max cutoff", line);
        if (!max) return std::unexpected(max.error());
        return Param{std::string(*name), *min, *max};
    }
    const auto cutoff = take_float(tokens, keyword, "cutoff", line);
    if (!cutoff) return std::unexpected(cutoff.error());
    return Plain{*cutoff};
}

std::expected<Effect, ParseError> parse_bitcrusher(Tokens& tokens, std::size_t line) {
    const auto bits = take_float(tokens, "bitcrusher", "bits", line);
    if (!bits) return std::unexpected(bits.error());
    // Not-a-number names no bit depth; it keeps the full 16 bits rather than an undefined cast.
    const float limited = std::isnan(*bits) ? 16.0f : limit(*bits, 1.0f, 16.0f);
    // The cast drops the fraction, so 7.9 gives 7 bits. The limit has to come before it, as
    // converting a float outside the range of uint8_t is undefined; 0.5 becomes 1 and 300 becomes
    // 16.
    return fx::Bitcrusher{static_cast<std::uint8_t>(limited)};
}

// Reads threshold and ratio, then attack and release if present. "compressor 1.5 0.5" gives
// threshold 1, ratio 1, attack 0.005 and release 0.1.
std::expected<Effect, ParseError> parse_compressor(Tokens& tokens, std::size_t line) {
    const auto threshold = take_float(tokens, "compressor", "threshold", line);
    if (!threshold) return std::unexpected(threshold.error());
    const auto ratio = take_float(tokens, "compressor", "ratio", line);
    if (!ratio) return std::unexpected(ratio.error());
    const auto attack = take_optional(tokens, 0.005f, "compressor attack", line);
    if (!attack) return std::unexpected(attack.error());
    const auto release = take_optional(tokens, 0.1f, "compressor release", line);
    if (!release) return std::unexpected(release.error());
    return fx::Compressor{limit(*threshold, 0.0f, 1.0f), at_least(*ratio, 1.0f),
                          positive_or_zero(*attack), positive_or_zero(*release)};
}

// The two gains are kept as written and may be negative; only the frequencies have a floor of 1.
// "eq 3 -2 0" gives gains 3 and -2, low_freq 1 and the default high_freq 3000.
std::expected<Effect, ParseError> parse_eq(Tokens& tokens, std::size_t line) {
    const auto low_db = take_float(tokens, "eq", "low_db", line);
    if (!low_db) return std::unexpected(low_db.error());
    const auto high_db = take_float(tokens, "eq", "high_db", line);
    if (!high_db) return std::unexpected(high_db.error());
    const auto low_freq = take_optional(tokens, 300.0f, "eq low_freq", line);
    if (!low_freq) return std::unexpected(low_freq.error());
    const auto high_freq = take_optional(tokens, 3000.0f, "eq high_freq", line);
    if (!high_freq) return std::unexpected(high_freq.error());
    return fx::Eq{*low_db, *high_db, at_least(*low_freq, 1.0f), at_least(*high_freq, 1.0f)};
}

// Three values read with the same keyword: echo and delay_sync.
std::expected<std::array<float, 3>, ParseError> take_three(Tokens& tokens, std::string_view keyword,
                                                           std::string_view first,
                                                           std::size_t line) {
    std::array<float, 3> values{};
    // The order here is the order of the tokens and of the returned array, which parse_effect
    // unpacks by index.
    const std::string_view whats[] = {first, "feedback", "mix"};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto value = take_float(tokens, keyword, whats[i], line);
        if (!value) return std::unexpected(value.error());
        values[i] = *value;
    }
    return values;
}

// The first token decides the form: a number starts the explicit amounts, any other word is kept
// as a preset name. Whether such a preset exists is not checked here.
std::expected<Effect, ParseError> parse_reverb(Tokens& tokens, std::size_t line) {
    const auto first = tokens.peek();
    if (!first) return std::unexpected(err(line, "effect 'reverb' missing room_size"));
    // The token was only peeked at, so in the numeric form take_float reads it again as room_size.
    if (!read_number(*first)) return fx::PresetReverb{std::string(*first)};
    const auto room_size = take_float(tokens, "reverb", "room_size", line);
    if (!room_size) return std::unexpected(room_size.error());
    const auto decay = take_float(tokens, "reverb", "decay", line);
    if (!decay) return std::unexpected(decay.error());
    const auto mix = take_float(tokens, "reverb", "mix", line);
    if (!mix) return std::unexpected(mix.error());
    const auto predelay = take_optional(tokens, 0.01f, "reverb predelay", line);
    if (!predelay) return std::unexpected(predelay.error());
    // "reverb 1.2 0.5 0.3" ends up as room size 1, decay 0.5, mix 0.3 and predelay 0.01. A
    // not-a-number amount passes through limit unchanged, while a not-a-number predelay becomes 0.
    return fx::Reverb{limit(*room_size, 0.0f, 1.0f), limit(*decay, 0.0f, 1.0f),
                      limit(*mix, 0.0f, 1.0f), positive_or_zero(*predelay)};
}

}  // namespace

std::expected<float, ParseError> take_float(Tokens& tokens, std::string_view effect,
                                            std::string_view what, std::size_t line) {
    // The token is consumed even when it turns out not to be a number.
    const auto token = tokens.next();
    if (!token)
        return std::unexpected(err(line, fmt::format("effect '{}' missing {}", effect, what)));
    return parse_float(*token, line, what);
}

std::expected<Effect, ParseError> parse_effect(std::string_view text, std::size_t line) {
    Tokens tokens(text);
    const auto keyword = tokens.next();
    if (!keyword) return std::unexpected(err(line, "effect needs a type"));

    // Keywords are compared exactly, so case matters.
    if (*keyword == "lowpass")
        return parse_pass_filter<fx::LowpassParam, fx::Lowpass>(tokens, *keyword, line);
    if (*keyword == "highpass")
        return parse_pass_filter<fx::HighpassParam, fx::Highpass>(tokens, *keyword, line);
    if (*keyword == "echo") {
        const auto v = take_three(tokens, "echo", "delay", line);
        if (!v) return std::unexpected(v.error());
        // The three echo values are stored as written, with no limits.
        return fx::Echo{(*v)[0], (*v)[1], (*v)[2]};
    }
    if (*keyword == "tremolo") {
        const auto rate = take_float(tokens, "tremolo", "rate", line);
        if (!rate) return std::unexpected(rate.error());
        const auto depth = take_float(tokens, "tremolo", "depth", line);
        if (!depth) return std::unexpected(depth.error());
        return fx::Tremolo{*rate, *depth};
    }
    if (*keyword == "bitcrusher") return parse_bitcrusher(tokens, line);
    if (*keyword == "compressor") return parse_compressor(tokens, line);
    if (*keyword == "eq") return parse_eq(tokens, line);
    if (*keyword == "delay_sync") {
        const auto v = take_three(tokens, "delay_sync", "beats", line);
        if (!v) return std::unexpected(v.error());
        // Only the beats are limited: a negative or not-a-number count becomes 0, so "delay_sync
        // -1 0.4 0.3" gives 0, 0.4 and 0.3.
        return fx::DelaySync{at_least((*v)[0], 0.0f), (*v)[1], (*v)[2]};
    }
    if (*keyword == "reverb") return parse_reverb(tokens, line);
    return std::unexpected(err(line, fmt::format("unknown effect '{}'", *keyword)));
}

}  // namespace track::format
