/*
 * Reads the optional tail of a note line, token by token, into a NoteOptions. The main loop looks
 * at a token's first character or its whole word, and the branch it picks takes that option's own
 * values from the same Tokens, so the next round starts at the next option. Options may come in
 * any order, and those left out keep the defaults of the struct. The first bad token ends the
 * reading with an error, and the options read so far are dropped.
 */
#include "engine/track/format/note_options.hpp"

#include <fmt/format.h>

#include <utility>

#include "engine/track/format/curves.hpp"
#include "engine/track/format/scalars.hpp"

namespace track::format::clips {

namespace {

constexpr std::string_view unterminated = "unterminated note text (missing '\"')";
constexpr std::string_view arpeggio_needs_rate = "arpeggio needs 'rate <steps per second>'";

// The optional curve word after a glide offset or a vol-ramp factor; "ease" without one.
song::CurveShape shape_after(Tokens& tokens) {
    return curve_token(tokens).value_or(song::CurveShape{true, true});
}

// The number of offsets is open, so the word "rate" is what ends the list: "arpeggio 0 4 7 rate
// 12" gives the offsets 0, 4 and 7 and a rate of 12.
std::expected<void, ParseError> read_arpeggio(NoteOptions& options, Tokens& tokens,
                                              std::size_t line) {
    const auto first = tokens.next();
    if (!first) return std::unexpected(err(line, "arpeggio needs an offset"));
    auto offset = parse_float(*first, line, "arpeggio offset");
    if (!offset) return std::unexpected(std::move(offset.error()));
    std::vector<float> offsets{*offset};
    while (true) {
        const auto token = tokens.next();
        if (!token) return std::unexpected(err(line, std::string(arpeggio_needs_rate)));
        if (*token == "rate") break;
        offset = parse_float(*token, line, "arpeggio offset");
        if (!offset) return std::unexpected(std::move(offset.error()));
        offsets.push_back(*offset);
    }
    const auto rate_token = tokens.next();
    if (!rate_token) return std::unexpected(err(line, "arpeggio rate needs a value"));
    auto rate = parse_float(*rate_token, line, "arpeggio rate");
    if (!rate) return std::unexpected(std::move(rate.error()));
    // Written as a negated test so that NaN is refused along with zero and negative rates.
    if (!(*rate > 0.0f)) return std::unexpected(err(line, std::string(arpeggio_needs_rate)));
    options.arpeggio = std::move(offsets);
    options.arpeggio_rate = *rate;
    return {};
}

}  // namespace

std::expected<std::string, ParseError> read_quoted(std::string_view first, Tokens& tokens,
                                                   std::size_t line) {
    std::string text(first);
    // The empty test comes first because back() needs a character; the text is empty when the
    // opening quote stood alone. A quote closes the text only at the end of a token, so one in the
    // middle of a word stays in the result.
    while (text.empty() || text.back() != '"') {
        const auto token = tokens.next();
        if (!token) return std::unexpected(err(line, std::string(unterminated)));
        text += ' ';
        text += *token;
    }
    text.pop_back();
    return text;
}

std::expected<NoteOptions, ParseError> parse_note_options(Tokens& tokens, std::size_t line) {
    NoteOptions options;
    while (const auto token = tokens.next()) {
        if (token->starts_with('"')) {
            auto text = read_quoted(token->substr(1), tokens, line);
            if (!text) return std::unexpected(std::move(text.error()));
            // The flag is read before the apostrophe is erased, and set anew for each text, so a
            // later text without one clears it. Just one apostrophe goes: ''la becomes 'la.
            options.text_apostrophe = text->starts_with('\'');
            if (options.text_apostrophe) text->erase(0, 1);
            options.text = std::move(*text);
        } else if (*token == "glide") {
            const auto value = tokens.next();
            if (!value) return std::unexpected(err(line, "glide needs an offset"));
            auto offset = parse_float(*value, line, "glide");
            if (!offset) return std::unexpected(std::move(offset.error()));
            // The curve word must be read here, right after the offset, or the main loop would
            // meet it and refuse it as an unexpected token.
            const auto shape = shape_after(tokens);
            options.glide = song::ramp_curve(*offset, shape.ease_in, shape.ease_out);
        } else if (*token == "volume") {
            const auto value = tokens.next();
            if (!value) return std::unexpected(err(line, "volume needs a value"));
            auto volume = parse_float(*value, line, "volume");
            if (!volume) return std::unexpected(std::move(volume.error()));
            options.volume = *volume;
        } else if (*token == "vol-ramp") {
            const auto value = tokens.next();
            if (!value) return std::unexpected(err(line, "vol-ramp needs a target factor"));
            auto factor = parse_float(*value, line, "vol-ramp");
            if (!factor) return std::unexpected(std::move(factor.error()));
            const auto shape = shape_after(tokens);
            options.volume_curve = song::volume_ramp(*factor, shape.ease_in, shape.ease_out);
        } else if (*token == "arpeggio") {
            if (auto read = read_arpeggio(options, tokens, line); !read)
                return std::unexpected(std::move(read.error()));
        } else if (*token == "repeat") {
            const auto value = tokens.next();
            if (!value) return std::unexpected(err(line, "repeat needs a count"));
            const auto count = read_whole_u32(*value);
            if (!count)
                return std::unexpected(err(line, fmt::format("invalid repeat count '{}'", *value)));
            // The count may equal the limit: 10000 passes, 10001 fails.
            if (*count > max_repeat)
                return std::unexpected(
                    err(line, fmt::format("repeat count {}: at most {}", *count, max_repeat)));
            // One word sets both counts; there is no separate repeat option for pitch or volume.
            options.pitch_repeat = *count;
            options.volume_repeat = *count;
        } else {
            return std::unexpected(err(line, fmt::format("unexpected note token '{}'", *token)));
        }
    }
    return options;
}

}  // namespace track::format::clips
