/*
 * Reads the text of one song directive into the variant alternative that describes it, without
 * touching a song. parse_song_directive picks the reader by name, and most readers walk the text
 * token by token, turning a missing or malformed token into an error for the given line. Required
 * tokens are checked first, and optional ones fall back to fixed defaults. Names such as jump
 * targets are not looked up here, because a single directive does not know the rest of the song.
 */
#include "engine/track/format/song_directive.hpp"

#include <fmt/format.h>

#include <utility>

#include "engine/track/format/jump_clauses.hpp"
#include "engine/track/format/scalars.hpp"
#include "engine/track/format/tokens.hpp"

namespace track::format {

namespace {

using Result = std::expected<SongDirective, ParseError>;

// Two forms share this directive, told apart by the word "param". "param drive 0.5" gives a
// binding to drive with scale 0.5, and without the last token the scale is 1.
Result parse_tempo(std::string_view rest, std::size_t line) {
    Tokens tokens(rest);
    const auto first = tokens.next();
    if (!first) return std::unexpected(err(line, "@tempo needs a value or 'param <name>'"));
    if (*first == "param") {
        const auto name = tokens.next();
        if (!name) return std::unexpected(err(line, "@tempo param needs a parameter name"));
        multisong::TempoBinding binding{std::string(*name), 1.0f};
        if (const auto scale = tokens.next()) {
            auto value = parse_float(*scale, line, "tempo scale");
            if (!value) return std::unexpected(std::move(value.error()));
            binding.scale = *value;
        }
        return binding;
    }
    auto bpm = parse_float(*first, line, "tempo");
    if (!bpm) return std::unexpected(std::move(bpm.error()));
    song_directive::Tempo tempo{*bpm, 1.0f};
    // An end tempo only means something relative to a positive start tempo.
    if (const auto end = tokens.next(); end && *bpm > 0.0f) {
        auto end_bpm = parse_float(*end, line, "end tempo");
        if (!end_bpm) return std::unexpected(std::move(end_bpm.error()));
        // "120 90" gives 90 / 120 = 0.75. Without an end tempo the ratio stays 1. With a start
        // tempo of 0 or less the end token is not parsed at all, which also keeps this division
        // from dividing by zero.
        tempo.ratio = *end_bpm / *bpm;
    }
    return tempo;
}

Result parse_param(std::string_view rest, std::size_t line) {
    Tokens tokens(rest);
    // This check guarantees a token for the unchecked dereference of next() further down.
    if (tokens.empty()) return std::unexpected(err(line, "@param needs a name"));
    // Surplus tokens are refused, where @tempo and @marker leave theirs unread.
    if (tokens.remaining() > 2)
        return std::unexpected(err(line, "@param takes only <name> [default]"));
    song_directive::Param param{std::string(*tokens.next()), 0.0f};
    if (const auto value = tokens.next()) {
        auto number = parse_float(*value, line, "param default");
        if (!number) return std::unexpected(std::move(number.error()));
        param.value = *number;
    }
    return param;
}

Result parse_marker(std::string_view rest, std::size_t line) {
    Tokens tokens(rest);
    const auto beat_token = tokens.next();
    if (!beat_token) return std::unexpected(err(line, "@marker needs a beat"));
    auto beat = parse_float(*beat_token, line, "marker beat");
    if (!beat) return std::unexpected(std::move(beat.error()));
    const auto name = tokens.next();
    // The beat comes first and the name is one token, so a name cannot contain spaces. Since
    // read_number also accepts words, "inf" and "NaN" are refused as names.
    if (!name) return std::unexpected(err(line, "@marker needs a name"));
    // A jump-at reads a number as a beat, so such a marker could never be jumped to.
    if (read_number(*name))
        return std::unexpected(err(
            line, fmt::format("marker name '{}' is a number, which a jump target could not tell "
                              "apart from a beat",
                              *name)));
    return multisong::Marker{std::string(*name), *beat};
}

Result parse_signature(std::string_view rest, std::size_t line) {
    Tokens tokens(rest);
    if (tokens.empty())
        return std::unexpected(err(line, "@signature needs <beats_per_bar> [beat_unit]"));
    if (tokens.remaining() > 2)
        return std::unexpected(err(line, "@signature takes only <beats_per_bar> [beat_unit]"));
    auto beats = parse_positive(*tokens.next(), line, "beats_per_bar");
    if (!beats) return std::unexpected(std::move(beats.error()));
    // "6 8" gives 6 and 8, while "3" alone gives 3 and the default unit 4. Both must be above
    // zero, which parse_positive enforces.
    song_directive::Signature signature{*beats, 4};
    if (const auto unit_token = tokens.next()) {
        auto unit = parse_positive(*unit_token, line, "beat_unit");
        if (!unit) return std::unexpected(std::move(unit.error()));
        signature.beat_unit = *unit;
    }
    return signature;
}

Result parse_jump(std::string_view rest, std::size_t line) {
    Tokens tokens(rest);
    const auto target = tokens.next();
    if (!target) return std::unexpected(err(line, "@jump needs a target"));
    // The target has already been taken from the stream, so the clause reader starts at the token
    // after it. "jump" names the directive for that reader.
    auto jump = parse_jump_clauses(tokens, line, "jump", std::string(*target));
    if (!jump) return std::unexpected(std::move(jump.error()));
    return std::move(*jump);
}

Result parse_jump_at(std::string_view rest, std::size_t line) {
    Tokens tokens(rest);
    const auto position = tokens.next();
    if (!position) return std::unexpected(err(line, "@jump-at needs a beat or marker name"));
    // A position that reads as a number is a beat, and anything else is a marker name. Trying the
    // number first is what makes the ban on numeric names in parse_marker necessary.
    multisong::JumpPoint at;
    if (const auto beat = read_number(*position))
        at = *beat;
    else
        at = std::string(*position);
    const auto target = tokens.next();
    if (!target) return std::unexpected(err(line, "@jump-at needs a target"));
    auto jump = parse_jump_clauses(tokens, line, "jump-at", std::string(*target));
    if (!jump) return std::unexpected(std::move(jump.error()));
    return multisong::JumpAt{std::move(at), std::move(*jump)};
}

}  // namespace

std::expected<SongDirective, ParseError> parse_song_directive(std::string_view name,
                                                              std::string_view rest,
                                                              std::size_t line) {
    if (name == "tempo") return parse_tempo(rest, line);
    if (name == "param") return parse_param(rest, line);
    // The name is recognised here so that the caller can reject it with its own message instead of
    // "unknown global directive". The text after it is dropped.
    if (name == "import") return song_directive::Import{};
    if (name == "length") {
        // The whole rest is parsed as one number, so extra words fail: "16 beats" is invalid.
        auto beats = parse_float(rest, line, "length");
        if (!beats) return std::unexpected(std::move(beats.error()));
        return song_directive::Length{*beats};
    }
    if (name == "marker") return parse_marker(rest, line);
    if (name == "seed") {
        // This too takes the whole rest. An empty rest, a minus sign or a value above 4294967295
        // is an error.
        const auto seed = read_whole_u32(rest);
        if (!seed) return std::unexpected(err(line, fmt::format("invalid seed '{}'", rest)));
        return song_directive::Seed{*seed};
    }
    if (name == "signature") return parse_signature(rest, line);
    if (name == "jump") return parse_jump(rest, line);
    if (name == "jump-at") return parse_jump_at(rest, line);
    return std::unexpected(err(line, fmt::format("unknown global directive '{}'", name)));
}

}  // namespace track::format
