#pragma once
// The phoneme alphabet of the voice: one lower-case symbol per sound, in five classes (vowels,
// sonorants, fricatives, stops and the aspiration h), read from characters or short texts and
// written back as their symbols.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/error.hpp"

namespace vocalizer {

// a e i o u @ ä ö ü
enum class Vowel : std::uint8_t { A, E, I, O, U, Schwa, AUmlaut, OUmlaut, UUmlaut };
// m n l r j q (q is the nasal "ng")
enum class Sonorant : std::uint8_t { M, N, L, R, J, Q };
// s c f x y voiceless, z w v voiced
enum class Fricative : std::uint8_t { S, C, F, X, Y, Z, W, V };
// p t k voiceless, b d g voiced
enum class Stop : std::uint8_t { P, T, K, B, D, G };
// h
struct Aspiration {
    friend bool operator==(Aspiration, Aspiration) = default;
};

enum class PhonemeClass : std::uint8_t { Vowel, Sonorant, Fricative, Stop, Aspiration };

// "unknown phoneme '…' (vowels …)": a character or text that is no phoneme.
class ParsePhonemeError final : public common::ErrorBase {
public:
    explicit ParsePhonemeError(std::string text) : text_(std::move(text)) {}
    std::string message() const override;
    const std::string& text() const { return text_; }
    friend bool operator==(const ParsePhonemeError&, const ParsePhonemeError&) = default;

private:
    std::string text_;
};

// "unknown vowel '…' (expected one of …)".
class ParseVowelError final : public common::ErrorBase {
public:
    explicit ParseVowelError(std::string text) : text_(std::move(text)) {}
    std::string message() const override;
    const std::string& text() const { return text_; }
    friend bool operator==(const ParseVowelError&, const ParseVowelError&) = default;

private:
    std::string text_;
};

// The symbol of each member.
char32_t symbol(Vowel vowel);
char32_t symbol(Sonorant sonorant);
char32_t symbol(Fricative fricative);
char32_t symbol(Stop stop);

// The member whose symbol is `c`, A–Z folded to a–z (no other case folding); none otherwise.
std::optional<Vowel> vowel_from_char(char32_t c);
std::optional<Sonorant> sonorant_from_char(char32_t c);
std::optional<Fricative> fricative_from_char(char32_t c);
std::optional<Stop> stop_from_char(char32_t c);

// The trimmed text as exactly one symbol of the class; anything else fails naming the trimmed
// text (the consonant classes with the phoneme error).
std::expected<Vowel, ParseVowelError> vowel_from_str(std::string_view text);
std::expected<Sonorant, ParsePhonemeError> sonorant_from_str(std::string_view text);
std::expected<Fricative, ParsePhonemeError> fricative_from_str(std::string_view text);
std::expected<Stop, ParsePhonemeError> stop_from_str(std::string_view text);

// True for the fricatives s c f x y and the stops p t k.
bool is_voiceless(Fricative fricative);
bool is_voiceless(Stop stop);

class Phoneme {
public:
    using Value = std::variant<Vowel, Sonorant, Fricative, Stop, Aspiration>;

    constexpr Phoneme(Vowel v) : value_(v) {}
    constexpr Phoneme(Sonorant s) : value_(s) {}
    constexpr Phoneme(Fricative f) : value_(f) {}
    constexpr Phoneme(Stop s) : value_(s) {}
    constexpr Phoneme(Aspiration a) : value_(a) {}

    // The character lower-cased (its full lower-case mapping, first character), then "h" or a
    // vowel, sonorant, fricative or stop, tried in that order. Fails naming the character as
    // written.
    static std::expected<Phoneme, ParsePhonemeError> from_char(char32_t c);
    // The trimmed text must be exactly one character, read as `from_char`; fails naming the
    // trimmed text.
    static std::expected<Phoneme, ParsePhonemeError> from_str(std::string_view text);

    PhonemeClass kind() const { return static_cast<PhonemeClass>(value_.index()); }
    const Value& value() const { return value_; }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&value_);
    }
    // The member's number within its class (0 for h).
    std::uint8_t member() const;
    char32_t symbol() const;

    friend bool operator==(const Phoneme&, const Phoneme&) = default;

private:
    Value value_;
};

// The symbols as UTF-8 text.
std::string to_string(Vowel vowel);
std::string to_string(Sonorant sonorant);
std::string to_string(Fricative fricative);
std::string to_string(Stop stop);
std::string to_string(const Phoneme& phoneme);

}  // namespace vocalizer
