/*
 * Checks helpers for UTF-8 text (trimming, splitting, finding white space, replacing malformed
 * bytes) and error values that wrap one another. Much of the text input is spelled in escapes,
 * because the deciding cases are characters of several bytes and broken sequences. The error test
 * builds a chain from two small local types and follows it from the outer error to its cause.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

#include "common/error.hpp"

namespace {

using common::lossy_utf8;
using common::split_white_space;
using common::trim;

TEST(Text, TrimUsesUnicodeWhiteSpace) {
    struct Case {
        std::string in, out;
    };
    // U+00A0 takes two bytes and U+2003 three, so trimming has to step over whole characters from
    // both ends; cutting single bytes would leave broken sequences behind.
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n\v\fx\x0B", "x"},
        {"\u00A0\u2003x\u3000\u205F", "x"},
        {"\u200Bx", "\u200Bx"},  // zero-width space is not white space
        {"", ""},
        {"\u0085", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(Text, SplitWhiteSpaceSkipsRuns) {
    // The no-break space and the plain space after it form one run, so no empty part appears
    // between a and bb.
    const auto parts = split_white_space(" a\u00A0 bb\tc ");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "a");
    EXPECT_EQ(parts[1], "bb");
    EXPECT_EQ(parts[2], "c");
    EXPECT_TRUE(split_white_space(" \u2028 ").empty());
}

TEST(Text, HasWhiteSpaceFindsAnyUnicodeSpaceButNotMalformedBytes) {
    struct Case {
        std::string text;
        bool has;
    };
    const Case cases[] = {
        {"", false},
        {"name", false},
        {"two words", true},
        {"tail\t", true},
        {"\nhead", true},
        {"no\u00A0break", true},      // two bytes
        {"ideographic\u3000", true},  // three bytes
        {"zero\u200Bwidth", false},   // not white space
        {"bad\xC2", false},           // a truncated sequence, not a space
        {"bad\xE3\x80 x", true},      // a space after a malformed sequence still counts
    };
    for (const Case& c : cases) EXPECT_EQ(common::has_white_space(c.text), c.has) << c.text;
}

TEST(Text, LossyReplacesEachInvalidSequence) {
    EXPECT_EQ(lossy_utf8("ok \xC3\xA9"), "ok \xC3\xA9");
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, the b would become part of the escape.
    EXPECT_EQ(lossy_utf8("a\xFF"
                         "b"),
              "a\uFFFD"
              "b");
    EXPECT_EQ(lossy_utf8("\xE2\x82"), "\uFFFD");                  // truncated 3-byte sequence: one
    EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate: each byte
    EXPECT_EQ(lossy_utf8("\xF0\x9F\x94\x80"), "\xF0\x9F\x94\x80");
}

struct Inner : common::ErrorBase {
    std::string message() const override { return "inner"; }
};
struct Outer : common::ErrorBase {
    common::AnyError wrapped;
    explicit Outer(common::AnyError e) : wrapped(std::move(e)) {}
    std::string message() const override { return "outer: " + wrapped.message(); }
    // The pointer leads into `wrapped`, so it is good only while this object lives.
    const common::ErrorBase* cause() const override { return &wrapped.get(); }
};

TEST(Error, AnyErrorIsTransparentAndChains) {
    const common::AnyError any = Outer(Inner{});
    EXPECT_EQ(any.message(), "outer: inner");
    ASSERT_NE(any.cause(), nullptr);
    EXPECT_EQ(any.cause()->message(), "inner");
    EXPECT_NE(any.as<Outer>(), nullptr);
    // The lookup by type sees the outermost error only: Inner is in the chain but has to be
    // reached through cause().
    EXPECT_EQ(any.as<Inner>(), nullptr);
    EXPECT_EQ(common::chain_length(any.get()), 2);
}

}  // namespace
