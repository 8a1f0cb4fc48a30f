/*
 * Maps phonemes to their one-character symbols and back. Four symbol arrays serve both directions:
 * a position in an array is the enum value, and h stands apart because aspiration has no members.
 * Text goes through `parse_text`, which trims it, insists on a single UTF-8 character and hands
 * that to a character parser. `Phoneme::from_char` lower-cases the character and tries the kinds
 * in turn. Failures come back as error values that carry the offending text.
 */
#include "vocalizer/phoneme.hpp"

#include <fmt/format.h>

#include <array>
#include <type_traits>

#include "common/text.hpp"

namespace vocalizer {
namespace {

// The position of a symbol is its enumerator's value, so these arrays must change together with
// the enums. No symbol occurs in two of them, which lets `Phoneme::from_char` try them in any
// order.
constexpr std::array<char32_t, 9> vowel_symbols = {U'a', U'e', U'i', U'o', U'u',
                                                   U'@', U'ä', U'ö', U'ü'};
constexpr std::array<char32_t, 6> sonorant_symbols = {U'm', U'n', U'l', U'r', U'j', U'q'};
constexpr std::array<char32_t, 8> fricative_symbols = {U's', U'c', U'f', U'x',
                                                       U'y', U'z', U'w', U'v'};
constexpr std::array<char32_t, 6> stop_symbols = {U'p', U't', U'k', U'b', U'd', U'g'};

char32_t fold_ascii(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

template <class E, std::size_t N>
std::optional<E> find_symbol(const std::array<char32_t, N>& symbols, char32_t c) {
    // Folds A to Z only; capital umlauts reach the vowel table in lower case only through
    // `lower_first`, which `Phoneme::from_char` applies first.
    const char32_t folded = fold_ascii(c);
    for (std::size_t i = 0; i < N; ++i)
        if (symbols[i] == folded) return static_cast<E>(i);
    return std::nullopt;
}

// The first character of the Unicode lower-case mapping, for every character whose lower case
// can be a phoneme symbol: A–Z, Ä Ö Ü, İ (whose full mapping is i and a combining dot) and the
// Kelvin sign. Every other character is returned as it is; being no symbol either way, it fails
// the same.
char32_t lower_first(char32_t c) {
    // These cases lie outside A to Z, so `fold_ascii` would miss them. The Kelvin sign looks like
    // K and is read as the stop k.
    switch (c) {
        case U'Ä':
            return U'ä';
        case U'Ö':
            return U'ö';
        case U'Ü':
            return U'ü';
        case U'\u0130':
            return U'i';
        case U'\u212A':
            return U'k';
        default:
            return fold_ascii(c);
    }
}

std::string utf8(char32_t c) {
    std::string out;
    common::append_utf8(out, c);
    return out;
}

// The single character of a trimmed text; none for an empty text or more than one character.
std::optional<char32_t> single_symbol(std::string_view trimmed) {
    if (trimmed.empty()) return std::nullopt;
    const common::Decoded first = common::decode_utf8(trimmed, 0);
    // The length counts bytes: ä passes with 2 of 2, while ab fails with 1 of 2. An a followed by
    // a separate combining mark fails too, since the first character doesn't fill the text.
    if (!first.valid || first.length != trimmed.size()) return std::nullopt;
    return first.value;
}

// A text read as one character by `parse` (which gives none for a character it does not know).
template <class Error, class Parse>
auto parse_text(std::string_view text, Parse parse)
    -> std::expected<typename std::invoke_result_t<Parse, char32_t>::value_type, Error> {
    // The error keeps the trimmed text, so the message shows the input without its surrounding
    // blanks.
    const std::string_view trimmed = common::trim(text);
    // An empty text, several characters, invalid UTF-8 and an unknown character all fall through
    // to the same error below.
    if (const std::optional<char32_t> c = single_symbol(trimmed))
        if (auto parsed = parse(*c)) return *parsed;
    return std::unexpected(Error(std::string(trimmed)));
}

}  // namespace

std::string ParsePhonemeError::message() const {
    // The symbols are spelled out by hand here and in the vowel message, so a new phoneme must be
    // added to them as well as to its array.
    return fmt::format(
        "unknown phoneme '{}' (vowels a e i o u @ ä ö ü, sonorants m n l r j q, fricatives s c f "
        "x y + voiced z w v, stops p t k b d g, aspiration h)",
        text_);
}

std::string ParseVowelError::message() const {
    return fmt::format("unknown vowel '{}' (expected one of a e i o u @ ä ö ü)", text_);
}

char32_t symbol(Vowel vowel) {
    // The index isn't checked, here or in the overloads below: a value cast from outside the enum
    // would read past the array.
    return vowel_symbols[static_cast<std::size_t>(vowel)];
}
char32_t symbol(Sonorant sonorant) {
    return sonorant_symbols[static_cast<std::size_t>(sonorant)];
}
char32_t symbol(Fricative fricative) {
    return fricative_symbols[static_cast<std::size_t>(fricative)];
}
char32_t symbol(Stop stop) {
    return stop_symbols[static_cast<std::size_t>(stop)];
}

std::optional<Vowel> vowel_from_char(char32_t c) {
    return find_symbol<Vowel>(vowel_symbols, c);
}
std::optional<Sonorant> sonorant_from_char(char32_t c) {
    return find_symbol<Sonorant>(sonorant_symbols, c);
}
std::optional<Fricative> fricative_from_char(char32_t c) {
    return find_symbol<Fricative>(fricative_symbols, c);
}
std::optional<Stop> stop_from_char(char32_t c) {
    return find_symbol<Stop>(stop_symbols, c);
}

std::expected<Vowel, ParseVowelError> vowel_from_str(std::string_view text) {
    return parse_text<ParseVowelError>(text, vowel_from_char);
}
std::expected<Sonorant, ParsePhonemeError> sonorant_from_str(std::string_view text) {
    return parse_text<ParsePhonemeError>(text, sonorant_from_char);
}
std::expected<Fricative, ParsePhonemeError> fricative_from_str(std::string_view text) {
    return parse_text<ParsePhonemeError>(text, fricative_from_char);
}
std::expected<Stop, ParsePhonemeError> stop_from_str(std::string_view text) {
    return parse_text<ParsePhonemeError>(text, stop_from_char);
}

bool is_voiceless(Fricative fricative) {
    // Lists the voiced ones, so a newly added fricative counts as voiceless until it is named
    // here. For stops below it is the other way round.
    return fricative != Fricative::Z && fricative != Fricative::W && fricative != Fricative::V;
}

bool is_voiceless(Stop stop) {
    return stop == Stop::P || stop == Stop::T || stop == Stop::K;
}

std::expected<Phoneme, ParsePhonemeError> Phoneme::from_char(char32_t c) {
    const char32_t lower = lower_first(c);
    // Aspiration has no symbol array, so h is matched by hand.
    if (lower == U'h') return Phoneme(Aspiration{});
    if (auto v = vowel_from_char(lower)) return Phoneme(*v);
    if (auto s = sonorant_from_char(lower)) return Phoneme(*s);
    if (auto f = fricative_from_char(lower)) return Phoneme(*f);
    if (auto s = stop_from_char(lower)) return Phoneme(*s);
    // Reports the character as given, not its lower-case form.
    return std::unexpected(ParsePhonemeError(utf8(c)));
}

std::expected<Phoneme, ParsePhonemeError> Phoneme::from_str(std::string_view text) {
    return parse_text<ParsePhonemeError>(text, [](char32_t c) -> std::optional<Phoneme> {
        auto parsed = from_char(c);
        // `parse_text` expects an optional, so the error of `from_char` is dropped and a new one
        // is made from the whole trimmed text.
        if (!parsed) return std::nullopt;
        return *parsed;
    });
}

std::uint8_t Phoneme::member() const {
    return std::visit(
        [](auto v) -> std::uint8_t {
            // The number is unique only within a kind: a, m, s and p all give 0, as does
            // aspiration. Telling phonemes apart needs the kind as well.
            if constexpr (std::is_same_v<decltype(v), Aspiration>)
                return 0;
            else
                return static_cast<std::uint8_t>(v);
        },
        value_);
}

char32_t Phoneme::symbol() const {
    return std::visit(
        [](auto v) -> char32_t {
            if constexpr (std::is_same_v<decltype(v), Aspiration>)
                return U'h';
            else
                return vocalizer::symbol(v);
        },
        value_);
}

std::string to_string(Vowel vowel) {
    // Gives the lower-case symbol, which `vowel_from_str` reads back as the same vowel; the
    // overloads below pair with their own parsers likewise.
    return utf8(symbol(vowel));
}
std::string to_string(Sonorant sonorant) {
    return utf8(symbol(sonorant));
}
std::string to_string(Fricative fricative) {
    return utf8(symbol(fricative));
}
std::string to_string(Stop stop) {
    return utf8(symbol(stop));
}
std::string to_string(const Phoneme& phoneme) {
    return utf8(phoneme.symbol());
}

}  // namespace vocalizer
