/*
 * Builds a Jump from the tokens after its target. parse_jump_clauses tests for each clause once,
 * in the fixed order skip, tempo, via, if, and hands the tokens after a keyword to that clause's
 * helper. All of them advance one shared Tokens cursor, so a helper must consume exactly its own
 * clause for the next test to see the right word. The first error ends the parse, and no partly
 * filled jump is returned.
 */
#include "engine/track/format/jump_clauses.hpp"

#include <fmt/format.h>

#include <utility>

#include "engine/track/format/scalars.hpp"

namespace track::format {

namespace {

using multisong::Jump;

// The multiplication sign U+00D7 in UTF-8.
constexpr std::string_view times_sign = "\xC3\x97";

// A value with a leading "*" or multiplication sign is a carry factor, a bare number a tempo to
// set: "*1.5" gives TempoCarry{1.5} and "140" gives TempoSet{140}. The sign and its factor must be
// one token.
std::expected<multisong::JumpTempo, ParseError> parse_tempo_clause(Tokens& tokens, std::size_t line,
                                                                   std::string_view directive) {
    const auto value = tokens.next();
    if (!value)
        return std::unexpected(err(line, fmt::format("{} 'tempo' needs a value", directive)));
    std::string_view factor = *value;
    if (factor.starts_with(times_sign) || factor.starts_with('*')) {
        // The two signs differ in length: "*" is one byte, the multiplication sign two. Removing a
        // single byte from the latter would leave half a character in front of the number.
        factor.remove_prefix(factor.starts_with('*') ? 1 : times_sign.size());
        auto carry = parse_float(factor, line, "jump tempo carry factor");
        if (!carry) return std::unexpected(std::move(carry.error()));
        return multisong::TempoCarry{*carry};
    }
    auto bpm = parse_float(*value, line, "jump tempo");
    if (!bpm) return std::unexpected(std::move(bpm.error()));
    return multisong::TempoSet{*bpm};
}

// Expects a motif name, the word "sound" and a sound name, so "via fill sound drums" gives
// JumpTransition{"fill", "drums"}.
std::expected<multisong::JumpTransition, ParseError> parse_via_clause(Tokens& tokens,
                                                                      std::size_t line,
                                                                      std::string_view directive) {
    const auto motif = tokens.next();
    if (!motif)
        return std::unexpected(err(line, fmt::format("{} 'via' needs a motif name", directive)));
    const auto keyword = tokens.next();
    if (!keyword)
        return std::unexpected(err(line, fmt::format("{} 'via' needs 'sound <name>'", directive)));
    if (*keyword != "sound")
        return std::unexpected(err(line, fmt::format("expected 'sound', got '{}'", *keyword)));
    const auto sound = tokens.next();
    if (!sound)
        return std::unexpected(
            err(line, fmt::format("{} 'via sound' needs a sound name", directive)));
    return multisong::JumpTransition{std::string(*motif), std::string(*sound)};
}

// Reads exactly three tokens: source, comparison and value. The source decides how the value is
// read, so it is interpreted only after all three are present.
std::expected<multisong::Condition, ParseError> parse_condition(Tokens& tokens, std::size_t line) {
    const auto source = tokens.next();
    if (!source) return std::unexpected(err(line, "condition needs a source"));
    const auto symbol = tokens.next();
    if (!symbol) return std::unexpected(err(line, "condition needs a comparison"));
    const auto comparison = multisong::comparison_from_symbol(*symbol);
    if (!comparison)
        return std::unexpected(err(line, fmt::format("unknown comparison '{}'", *symbol)));
    const auto value = tokens.next();
    if (!value) return std::unexpected(err(line, "condition needs a value"));

    multisong::Condition condition;
    condition.comparison = *comparison;
    if (*source == "plays") {
        // A play count is a whole number, so a value such as 1.5 is refused here though the other
        // sources accept it.
        const auto count = read_whole_u32(*value);
        if (!count)
            return std::unexpected(
                err(line, fmt::format("plays condition needs a whole number, got '{}'", *value)));
        condition.source = multisong::PlaysSource{};
        // A float holds whole numbers exactly only up to 16777216; larger counts may be rounded.
        condition.value = static_cast<float>(*count);
    } else {
        auto number = parse_float(*value, line, "condition value");
        if (!number) return std::unexpected(std::move(number.error()));
        // Any source other than "plays" and "random" is taken as a parameter name, so those two
        // words cannot name a parameter here.
        if (*source == "random")
            condition.source = multisong::RandomSource{};
        else
            condition.source = multisong::ParamSource{std::string(*source)};
        condition.value = *number;
    }
    // The condition is the last clause, so a leftover token has no reader and would otherwise be
    // dropped silently.
    if (!tokens.empty()) return std::unexpected(err(line, "extra tokens after condition"));
    return condition;
}

}  // namespace

// For the tokens "4 tempo 140 via fill sound drums" the jump gets skip 4, TempoSet{140} and a
// transition, and its condition stays as Jump initialises it.
std::expected<Jump, ParseError> parse_jump_clauses(Tokens& tokens, std::size_t line,
                                                   std::string_view directive, std::string target) {
    Jump jump;
    jump.target = std::move(target);

    // Looks without consuming, and is false when no token is left, which is what makes each clause
    // optional.
    const auto next_is = [&](std::string_view word) {
        const auto token = tokens.peek();
        return token && *token == word;
    };

    // The skip has no keyword of its own, so any first token that is not a clause word is read as
    // its number. A misspelt keyword in this place is therefore reported as a bad skip.
    if (const auto token = tokens.peek();
        token && *token != "tempo" && *token != "via" && *token != "if") {
        tokens.next();
        auto skip = parse_float(*token, line, fmt::format("{} skip", directive));
        if (!skip) return std::unexpected(std::move(skip.error()));
        jump.skip = *skip;
    }
    if (next_is("tempo")) {
        tokens.next();
        auto tempo = parse_tempo_clause(tokens, line, directive);
        if (!tempo) return std::unexpected(std::move(tempo.error()));
        jump.tempo = *tempo;
    }
    if (next_is("via")) {
        tokens.next();
        auto via = parse_via_clause(tokens, line, directive);
        if (!via) return std::unexpected(std::move(via.error()));
        jump.via = std::move(*via);
    }
    // Catches clauses that are repeated or out of order: with "via fill sound drums tempo 140" the
    // tempo test has already passed, so the error is "expected 'if', got 'tempo'".
    if (const auto token = tokens.peek(); token && *token != "if")
        return std::unexpected(err(line, fmt::format("expected 'if', got '{}'", *token)));
    if (next_is("if")) {
        tokens.next();
        auto condition = parse_condition(tokens, line);
        if (!condition) return std::unexpected(std::move(condition.error()));
        jump.condition = std::move(*condition);
    }
    return jump;
}

}  // namespace track::format
