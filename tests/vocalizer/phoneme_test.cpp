/*
 * Checks how characters and texts become phonemes and how failures are worded. Phoneme::from_char
 * accepts a character of any class after lower-casing it, and Phoneme::from_str adds trimming and
 * the one-character rule; the vowel_, sonorant_, fricative_ and stop_ parsers accept their own
 * class alone. Parsed results are asserted before they are dereferenced, because a failed parse
 * holds no value to read. The error tests compare whole messages, so the wording and the order of
 * the listed symbols are part of what is fixed here.
 */
#include "vocalizer/phoneme.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using vocalizer::Aspiration;
using vocalizer::Fricative;
using vocalizer::Phoneme;
using vocalizer::PhonemeClass;
using vocalizer::Sonorant;
using vocalizer::Stop;
using vocalizer::Vowel;

// Goes straight after the quoted input in a message, hence the leading space: '1' gives "unknown
// phoneme '1' (vowels a e i ...".
const std::string phoneme_list =
    " (vowels a e i o u @ ä ö ü, sonorants m n l r j q, fricatives s c f x y + voiced z w v, "
    "stops p t k b d g, aspiration h)";

// Every symbol in enumeration order: class, member number, and its display.
TEST(Phoneme, EverySymbolReadsAsItsClassAndMemberAndDisplaysBack) {
    struct Group {
        PhonemeClass kind;
        std::u32string symbols;
    };
    const Group groups[] = {
        {PhonemeClass::Vowel, U"aeiou@äöü"},    {PhonemeClass::Sonorant, U"mnlrjq"},
        {PhonemeClass::Fricative, U"scfxyzwv"}, {PhonemeClass::Stop, U"ptkbdg"},
        {PhonemeClass::Aspiration, U"h"},
    };
    for (const Group& group : groups) {
        // The index doubles as the expected member number, so each string has to follow its
        // enumeration's order: ö at index 7 must report member 7. An enumerator inserted in the
        // middle shifts all those after it.
        for (std::size_t i = 0; i < group.symbols.size(); ++i) {
            const char32_t c = group.symbols[i];
            auto p = Phoneme::from_char(c);
            ASSERT_TRUE(p) << static_cast<std::uint32_t>(c);
            EXPECT_EQ(p->kind(), group.kind) << static_cast<std::uint32_t>(c);
            EXPECT_EQ(p->member(), i) << static_cast<std::uint32_t>(c);
            EXPECT_EQ(p->symbol(), c);
            // An umlaut takes two bytes in UTF-8, so the way back through text also checks that
            // from_str counts characters, not bytes.
            auto again = Phoneme::from_str(vocalizer::to_string(*p));
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *p);
        }
    }
    EXPECT_EQ(vocalizer::to_string(Vowel::OUmlaut), "ö");
    EXPECT_EQ(vocalizer::to_string(Sonorant::Q), "q");
    EXPECT_EQ(vocalizer::to_string(Fricative::W), "w");
    EXPECT_EQ(vocalizer::to_string(Stop::G), "g");
}

TEST(Phoneme, CharactersAreLowerCasedFirst) {
    // The last two lie outside ASCII yet map to plain letters, i and k, so the folding has to
    // follow Unicode's lower-case mapping; a table of A-Z and the umlauts would miss them.
    const std::pair<char32_t, Phoneme> cases[] = {
        {U'A', Vowel::A},       {U'Ä', Vowel::AUmlaut}, {U'Ö', Vowel::OUmlaut},
        {U'Ü', Vowel::UUmlaut}, {U'H', Aspiration{}},   {U'Q', Sonorant::Q},
        {U'Z', Fricative::Z},   {U'K', Stop::K},        {U'\u0130', Vowel::I},  // İ
        {U'\u212A', Stop::K},                                                   // Kelvin
    };
    for (const auto& [c, expected] : cases) {
        auto p = Phoneme::from_char(c);
        ASSERT_TRUE(p) << static_cast<std::uint32_t>(c);
        EXPECT_EQ(*p, expected) << static_cast<std::uint32_t>(c);
    }
    // The class parsers fold A-Z only.
    EXPECT_EQ(vocalizer::vowel_from_char(U'E'), Vowel::E);
    // Phoneme::from_char accepts Ä, but here it stays unfolded and matches nothing. Callers that
    // want capital umlauts go through Phoneme.
    EXPECT_EQ(vocalizer::vowel_from_char(U'Ä'), std::nullopt);
    EXPECT_EQ(vocalizer::sonorant_from_char(U'M'), Sonorant::M);
    EXPECT_EQ(vocalizer::fricative_from_char(U'a'), std::nullopt);
    EXPECT_EQ(vocalizer::stop_from_char(U'h'), std::nullopt);
}

TEST(Phoneme, UnknownCharactersFailNamingTheCharacterAsWritten) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'ß', "ß"}, {U'1', "1"}, {U'\'', "'"}, {U' ', " "}, {U'Ñ', "Ñ"}, {U'é', "é"},
    };
    for (const auto& [c, text] : cases) {
        auto p = Phoneme::from_char(c);
        ASSERT_FALSE(p) << text;
        // Ñ has a lower-case form, yet the error must show Ñ, so the character has to be kept from
        // before the folding.
        EXPECT_EQ(p.error().text(), text);
        EXPECT_EQ(p.error().message(), "unknown phoneme '" + text + "'" + phoneme_list);
    }
}

TEST(Phoneme, TextsAreTrimmedAndMustHoldOneCharacter) {
    auto padded = Phoneme::from_str("  Ä\t");
    ASSERT_TRUE(padded);
    EXPECT_EQ(*padded, Phoneme(Vowel::AUmlaut));
    auto h = Phoneme::from_str("H");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->kind(), PhonemeClass::Aspiration);

    // The second text is what the message quotes: outer blanks are gone, the inner one in "a b"
    // stays, and blanks alone leave an empty name.
    const std::pair<const char*, std::string> failures[] = {
        {"th", "th"}, {" th ", "th"}, {"", ""}, {"   ", ""}, {"ß", "ß"}, {"a b", "a b"},
    };
    for (const auto& [text, named] : failures) {
        auto p = Phoneme::from_str(text);
        ASSERT_FALSE(p) << text;
        EXPECT_EQ(p.error().message(), "unknown phoneme '" + named + "'" + phoneme_list);
    }
}

TEST(Phoneme, ClassTextsHaveTheirOwnErrors) {
    EXPECT_EQ(vocalizer::vowel_from_str(" u "), Vowel::U);
    EXPECT_EQ(vocalizer::vowel_from_str("@"), Vowel::Schwa);
    const std::pair<const char*, std::string> vowel_failures[] = {
        {"m", "m"}, {"Ä", "Ä"}, {"ai", "ai"}, {"", ""}};
    for (const auto& [text, named] : vowel_failures) {
        auto v = vocalizer::vowel_from_str(text);
        ASSERT_FALSE(v) << text;
        EXPECT_EQ(v.error().message(),
                  "unknown vowel '" + named + "' (expected one of a e i o u @ ä ö ü)");
    }
    EXPECT_EQ(vocalizer::sonorant_from_str("J"), Sonorant::J);
    EXPECT_EQ(vocalizer::fricative_from_str("c"), Fricative::C);
    EXPECT_EQ(vocalizer::stop_from_str(" d"), Stop::D);
    // s is a valid phoneme, only not a stop. The failure still carries the general message with
    // the full list, whereas vowels have a shorter one of their own.
    auto wrong = vocalizer::stop_from_str("s");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message(), "unknown phoneme 's'" + phoneme_list);
}

TEST(Phoneme, Voicing) {
    // Together with the voiced ones below this covers the eight fricatives of the first test's
    // table; a new one needs a place in one of the two loops.
    for (Fricative f : {Fricative::S, Fricative::C, Fricative::F, Fricative::X, Fricative::Y})
        EXPECT_TRUE(vocalizer::is_voiceless(f));
    for (Fricative f : {Fricative::Z, Fricative::W, Fricative::V})
        EXPECT_FALSE(vocalizer::is_voiceless(f));
    for (Stop s : {Stop::P, Stop::T, Stop::K}) EXPECT_TRUE(vocalizer::is_voiceless(s));
    for (Stop s : {Stop::B, Stop::D, Stop::G}) EXPECT_FALSE(vocalizer::is_voiceless(s));
}

}  // namespace
