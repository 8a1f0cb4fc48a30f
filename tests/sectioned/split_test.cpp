/*
 * Checks the path from raw text to nested blocks and back: splitting into lines, recognising
 * headings, building sections and instances, and writing them out. The heading parser keeps the
 * path of open headings, and a heading is accepted only if the level above it is open. Instances
 * carry a line number counted from one, which the expected values below spell out. The remaining
 * tests cover stray lines before the first section and the parse errors, with their messages,
 * cause chains and shifted line numbers.
 */
#include "sectioned/split.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "sectioned/header.hpp"
#include "sectioned/lines.hpp"
#include "sectioned/parse_error.hpp"
#include "sectioned/stray_meta.hpp"
#include "sectioned/write.hpp"

namespace {

using sectioned::Instance;
using sectioned::ParseError;
using sectioned::split_document;
using sectioned::TopSection;
using testing::ElementsAre;
using Lines = std::vector<std::string>;

TEST(Lines, SplitAtLfDroppingOneCr) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    // One CR goes if it stands right before an LF; others are content. So "a\rb\r\r\n" loses just
    // its last CR, and the CR after c stays because no LF follows. A final LF ends the last line
    // and does not start an empty one.
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r\r\nc\r", {"a\rb\r", "c\r"}},
        {"\r\n\r\n", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(sectioned::split_lines(c.text), c.lines) << c.text;
}

TEST(Header, RecognisesLevelAndName) {
    const Lines path = {"A", "b"};
    struct Case {
        std::string text;
        std::optional<sectioned::PathChanges> changes;  // nullopt with too_deep false: not heading
        bool too_deep = false;
    };
    // The number says how many names leave the path before the new one is added. With two names
    // open, "#" removes 2, "##" removes 1 and "###" removes 0; "####" would need a third open
    // name, so it is too deep. No space is needed after the signs, but nothing may precede them,
    // not even a byte order mark.
    const Case cases[] = {
        {"# Songs", sectioned::PathChanges{"Songs", 2}},
        {"#Songs", sectioned::PathChanges{"Songs", 2}},
        {"#   Songs \u00A0", sectioned::PathChanges{"Songs", 2}},
        {"#", sectioned::PathChanges{"", 2}},
        {"## x y ", sectioned::PathChanges{"x y", 1}},
        {"###", sectioned::PathChanges{"", 0}},
        {"####", std::nullopt, true},
        {" # A", std::nullopt},
        {"\uFEFF# A", std::nullopt},
        {"text # A", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = sectioned::parse_header(path, c.text);
        if (c.changes) {
            // Two levels of result: the outer one says whether the line is a heading, the inner
            // one whether its level fits the path.
            ASSERT_TRUE(got && *got) << c.text;
            EXPECT_EQ(**got, *c.changes) << c.text;
        } else if (c.too_deep) {
            ASSERT_TRUE(got) << c.text;
            EXPECT_FALSE(*got) << c.text;
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
}

TEST(Header, ParserKeepsPathAndRefusesTooDeep) {
    sectioned::Parser parser;
    // Refused with nothing open, and the path stays empty, as a refused heading changes nothing.
    EXPECT_FALSE(parser.line("## a"));
    EXPECT_TRUE(parser.path().empty());

    auto body = parser.line("text");
    ASSERT_TRUE(body);
    EXPECT_EQ(std::get<sectioned::Parser::Body>(*body).text, "text");

    for (const char* line : {"# A", "## b", "### c"}) ASSERT_TRUE(parser.line(line));
    EXPECT_THAT(parser.path(), ElementsAre("A", "b", "c"));

    const auto up = parser.line("## d");
    ASSERT_TRUE(up);
    // Depth counts from zero, so "##" is 1. The heading closes both b and c before d is added.
    EXPECT_EQ(std::get<sectioned::Parser::Heading>(*up).depth, 1u);
    EXPECT_THAT(parser.path(), ElementsAre("A", "d"));

    const auto deep = parser.line("#### e");
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message(), "subheader without an enclosing header");
    EXPECT_THAT(parser.path(), ElementsAre("A", "d"));

    sectioned::Parser fresh;
    ASSERT_TRUE(fresh.line("# X"));
    // One open name allows "##" at most; a level cannot be skipped.
    EXPECT_FALSE(fresh.line("### y"));
}

TEST(Split, TextWithoutHeadingsIsAllPreamble) {
    const auto doc = split_document("  a\n\n\n@import x\n  \n");
    ASSERT_TRUE(doc);
    // The preamble of the document is kept as written, with its blank lines and indentation,
    // unlike that of a section.
    EXPECT_THAT(doc->preamble, ElementsAre("  a", "", "", "@import x", "  "));
    EXPECT_TRUE(doc->sections.empty());

    const auto empty = split_document("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, sectioned::SplitDocument{});
}

TEST(Split, NestsBlocksByLevel) {
    const auto doc = split_document(
        "pre\n"
        "# A\n"
        "  intro\n"
        "## b\n"
        "b1\n"
        "### c\n"
        "c1\n"
        "## d\n"
        "# B\n"
        "## e\n"
        "#\n"
        "x\n");
    ASSERT_TRUE(doc);
    EXPECT_THAT(doc->preamble, ElementsAre("pre"));
    ASSERT_EQ(doc->sections.size(), 3u);

    const TopSection& a = doc->sections[0];
    EXPECT_EQ(a.title, "A");
    EXPECT_THAT(a.preamble, ElementsAre("  intro"));
    const Instance c{"c", {"c1"}, {}, 7};
    const Instance b{"b", {"b1"}, {c}, 5};
    const Instance d{"d", {}, {}, 9};
    EXPECT_THAT(a.instances, ElementsAre(b, d));

    EXPECT_EQ(doc->sections[1], (TopSection{"B", {}, {Instance{"e", {}, {}, 11}}}));
    EXPECT_EQ(doc->sections[2], (TopSection{"", {"x"}, {}}));
}

TEST(Split, TrimsBlankEdgesOfBlocksAndSectionPreambles) {
    const auto doc = split_document("# A\n\n## b\n\n  x  \n\ny\n\n");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->sections.size(), 1u);
    EXPECT_TRUE(doc->sections[0].preamble.empty());
    EXPECT_EQ(doc->sections[0].instances[0], (Instance{"b", {"  x  ", "", "y"}, {}, 5}));

    // Nested blocks are trimmed too; inner blank lines and the document preamble are not.
    const auto nested =
        split_document("\n\n# A\n \n p \n\n q\n\n## b\n## c\n\t\n### d\n\n\nz\n \n");
    ASSERT_TRUE(nested);
    EXPECT_THAT(nested->preamble, ElementsAre("", ""));
    EXPECT_THAT(nested->sections[0].preamble, ElementsAre(" p ", "", " q"));
    const Instance d{"d", {"z"}, {}, 15};
    EXPECT_THAT(nested->sections[0].instances,
                ElementsAre(Instance{"b", {}, {}, 10}, Instance{"c", {}, {d}, 12}));
}

TEST(Split, CrLfAndLfGiveTheSameDocument) {
    const auto lf = split_document("@import a\n# A\n## b\nx\ty\n");
    const auto crlf = split_document("@import a\r\n# A\r\n## b\r\nx\ty\r\n");
    ASSERT_TRUE(lf && crlf);
    EXPECT_EQ(*lf, *crlf);

    // A CR with no LF after it is part of the line and splits nothing.
    const auto lone_cr = split_document("# A\n## b\nx\ry\n");
    ASSERT_TRUE(lone_cr);
    EXPECT_THAT(lone_cr->sections[0].instances[0].lines, ElementsAre("x\ry"));
}

TEST(Split, NestedHeadingWithoutParentFails) {
    // In the last text, "# B" closes b and c from the first section, so the "### x" after it has
    // no parent even though deeper headings were open before.
    for (const char* text : {"## a\n", "text\n## a\n", "# A\n### c\n", "# A\n## b\n#### d\n",
                             "# A\n## b\n### c\n# B\n### x\n"}) {
        const auto doc = split_document(text);
        ASSERT_FALSE(doc) << text;
        EXPECT_NE(doc.error().get_if<ParseError::SubheaderWithoutHeader>(), nullptr);
        EXPECT_EQ(doc.error().message(), "subheader without an enclosing header");
    }
}

TEST(StrayMeta, OnlyBlankAndAtLinesPass) {
    EXPECT_TRUE(sectioned::reject_stray_meta(Lines{"", "  @import a", "\t", "@tempo 1"}));
    // The first line that is neither blank nor starts with '@' after its indentation is reported,
    // with its edges trimmed; the x after it is not reached.
    const auto bad = sectioned::reject_stray_meta(Lines{"@import a", "   some text  ", "x"});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "line outside any section: some text");
    EXPECT_EQ(bad.error().cause(), nullptr);
}

TEST(Write, SeparateAddsOneBlankLineAtMost) {
    struct Case {
        std::string out, expected;
    };
    // Text that is empty or already ends in a blank line is left alone; otherwise one newline is
    // added. For "abc", which has no line end yet, that newline merely ends the line.
    const Case cases[] = {{"", ""}, {"abc\n", "abc\n\n"}, {"abc\n\n", "abc\n\n"}, {"abc", "abc\n"}};
    // Taken by copy because separate changes the text in place.
    for (Case c : cases) {
        sectioned::separate(c.out);
        EXPECT_EQ(c.out, c.expected);
    }
}

TEST(Write, SerializeInstanceWritesNestedHeadings) {
    std::string out = "# A\n";
    // At depth 0 an instance gets "##", and each level of depth or nesting adds one more sign. The
    // line number of the instance is not written.
    sectioned::serialize_instance(out, Instance{"b", {"x", "y"}, {}, 1}, 0);
    EXPECT_EQ(out, "# A\n\n## b\nx\ny\n");

    std::string nested;
    const Instance tree{"b", {"x"}, {Instance{"c", {}, {Instance{"d", {"z"}, {}, 0}}, 0}}, 0};
    // Depth 1 starts at "###", so c becomes "####" and d "#####". No blank line goes before b, as
    // the output is still empty.
    sectioned::serialize_instance(nested, tree, 1);
    EXPECT_EQ(nested, "### b\nx\n\n#### c\n\n##### d\nz\n");
}

TEST(ParseErrorTest, MessagesAndCauseChain) {
    const common::TextError inner("bad thing");
    const ParseError at = ParseError::section_at(3, inner);
    EXPECT_EQ(at.message(), "line 3: bad thing");
    ASSERT_NE(at.cause(), nullptr);
    EXPECT_EQ(at.cause()->message(), "bad thing");

    // Section shows the wrapped error as is and is transparent in the chain.
    const ParseError section = ParseError::section(at);
    EXPECT_EQ(section.message(), "line 3: bad thing");
    // The chain steps over the wrapped error, whose message is already shown, and goes on with
    // that error's own cause. Wrapping an error without a cause therefore gives none.
    ASSERT_NE(section.cause(), nullptr);
    EXPECT_EQ(section.cause()->message(), "bad thing");
    EXPECT_EQ(ParseError::section(inner).cause(), nullptr);

    const ParseError imported = ParseError::import("a.track", ParseError::import("b.track", at));
    EXPECT_EQ(imported.message(), "in import a.track: in import b.track: line 3: bad thing");
    // Both imports, the line error and the text error inside it.
    EXPECT_EQ(common::chain_length(imported), 4);
    EXPECT_EQ(imported.cause()->message(), "in import b.track: line 3: bad thing");

    EXPECT_EQ(ParseError::subheader_without_header().cause(), nullptr);
}

TEST(ParseErrorTest, ShiftedMovesOnlySectionAtLines) {
    const common::TextError inner("x");
    const ParseError moved = ParseError::shifted(ParseError::section_at(3, inner), 12);
    ASSERT_NE(moved.get_if<ParseError::SectionAt>(), nullptr);
    EXPECT_EQ(moved.get_if<ParseError::SectionAt>()->line, 14u);
    EXPECT_EQ(moved.message(), "line 14: x");

    // A line number inside a Section wrapper is not moved, and errors without a line come back
    // with the same message.
    const ParseError wrapped = ParseError::section(ParseError::section_at(3, inner));
    EXPECT_EQ(ParseError::shifted(wrapped, 12).message(), "line 3: x");
    EXPECT_EQ(ParseError::shifted(ParseError::stray_line("s"), 12).message(),
              "line outside any section: s");
}

}  // namespace
