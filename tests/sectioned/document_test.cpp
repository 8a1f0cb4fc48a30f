/*
 * Checks a text format of headed sections with named blocks, using a toy set of section kinds. The
 * first tests parse text and look at the resulting preamble, meta, known sections and unknown
 * sections, at the text written back, or at the error that ended the parse. Later ones build
 * section lists directly and exercise what importing one document into another needs: finding
 * collisions, renaming, then merging. The last test checks that written text reads back to equal
 * parts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sectioned/meta_error.hpp"
#include "tests/sectioned/toy_sections.hpp"

namespace {

using sectioned::Named;
using sectioned::ParseError;
using sectioned::Renames;
using sectioned::SectionList;
using testing::ElementsAre;
using toy::names;
using toy::Shape;
using toy::Voice;

// Parses text that is expected to be valid. On an error the test is marked as failed and an empty
// document is returned, so the caller can carry on. The message is evaluated only when the
// expectation fails, so error() is not called on a good result.
toy::Document parse(std::string_view text, bool strict = false) {
    auto doc = toy::Document::parse_with(text, strict);
    EXPECT_TRUE(doc) << doc.error().message();
    return doc ? std::move(*doc) : toy::Document{};
}

Named<Shape> shape(std::string name, std::vector<int> points = {},
                   std::optional<std::filesystem::path> origin = {}) {
    return {std::move(name), Shape{std::move(points)}, std::move(origin)};
}

SectionList<Shape> shapes(std::vector<Named<Shape>> items, std::vector<std::string> preamble = {}) {
    return {std::move(preamble), std::move(items)};
}

TEST(Document, RepeatedNamesStayInOrderAndGetTakesTheFirst) {
    const auto doc = parse("# Voices\n## b\nshape one\n## a\n## b\nshape two\n");
    EXPECT_THAT(names(doc.sections.voices), ElementsAre("b", "a", "b"));
    ASSERT_NE(doc.sections.voices.get("b"), nullptr);
    EXPECT_EQ(doc.sections.voices.get("b")->shape, "one");
    // Lookup is case-sensitive, and a name that is not in the list gives a null pointer.
    EXPECT_EQ(doc.sections.voices.get("B"), nullptr);
    EXPECT_EQ(doc.sections.voices.get("c"), nullptr);
    // The kind's own block parser saw the block name.
    EXPECT_EQ(doc.sections.voices.items[1].value.name, "a");
}

TEST(Document, SectionsOfOneKindShareOneList) {
    const auto doc = parse("# Shapes\np1\n## a\n1\n# Voices\n## v\n# Shapes\n\np2\n\n## b\n2\n3\n");
    // The second Shapes heading continues the first one's list although Voices stands between
    // them. Blank lines around p2 are not kept in the preamble.
    EXPECT_THAT(doc.sections.shapes.preamble, ElementsAre("p1", "p2"));
    EXPECT_THAT(doc.sections.shapes.items, ElementsAre(shape("a", {1}), shape("b", {2, 3})));
    EXPECT_THAT(names(doc.sections.voices), ElementsAre("v"));
    EXPECT_TRUE(doc.unknown.empty());
}

TEST(Document, UnknownSectionsAreWrittenBackWithTheirBlocks) {
    // The blank lines are deliberately uneven, with runs in some places and none in others.
    // Writing evens them out to one between blocks and drops the one at the start of a body. The
    // last line would be an error in a Shapes block, but under an unknown title it is kept as
    // plain text.
    const std::string text =
        "@import lib.track\n"
        "# Notes\n"
        "\n\n"
        "free text\n"
        "## first\n"
        "\n"
        "a\n"
        "### deeper\n"
        "b\n"
        "\n\n\n"
        "#### deepest\n"
        "## second\n"
        "# shapes\n"
        "## x\n"
        "not a number\n";
    const auto doc = parse(text);
    ASSERT_EQ(doc.unknown.size(), 2u);
    EXPECT_EQ(doc.unknown[1].title, "shapes");  // titles compare case-sensitively
    EXPECT_TRUE(doc.sections.shapes.items.empty());
    EXPECT_EQ(doc.serialize(),
              "@import lib.track\n"
              "\n"
              "# Notes\n"
              "\n"
              "free text\n"
              "\n"
              "## first\n"
              "a\n"
              "\n"
              "### deeper\n"
              "b\n"
              "\n"
              "#### deepest\n"
              "\n"
              "## second\n"
              "\n"
              "# shapes\n"
              "\n"
              "## x\n"
              "not a number\n");
}

TEST(Document, BlocksBelowAKnownItemAreDropped) {
    // The 2 below "### sub" does not become a point of "a", and the x further down raises no error
    // even though it is not a number.
    const auto doc = parse("# Shapes\n## a\n1\n### sub\n2\n#### deeper\nx\n## b\n3\n");
    EXPECT_THAT(doc.sections.shapes.items, ElementsAre(shape("a", {1}), shape("b", {3})));
    EXPECT_EQ(doc.serialize(), "# Shapes\n\n## a\n1\n\n## b\n3\n");
}

TEST(Document, WritesKnownSectionsInSetOrderThenUnknownOnes) {
    const auto doc =
        parse("# Other\n## o\n# Voices\n## v\nwith a\n# Meta\n@title T\n# Shapes\n\n\n\n## s\n5\n");
    EXPECT_EQ(doc.serialize(),
              "# Meta\n\n@title T\n\n"
              "# Shapes\n\n## s\n5\n\n"
              "# Voices\n\n## v\nwith a\n\n"
              "# Other\n\n## o\n");
    // The written text differs from the input in order and spacing, so the check is that it parses
    // to the same sections and that writing it again changes nothing.
    const auto again = parse(doc.serialize());
    EXPECT_EQ(again.sections, doc.sections);
    EXPECT_EQ(again.serialize(), doc.serialize());
}

TEST(Document, EmptyPartsWriteNothing) {
    EXPECT_EQ(parse("").serialize(), "");
    // Lines before the first heading are written back as they are, with their blank lines and
    // indentation.
    EXPECT_EQ(parse("@import a\n\n  x\n").serialize(), "@import a\n\n  x\n");
    // Empty known sections disappear; a list with only preamble lines keeps its heading.
    EXPECT_EQ(parse("# Voices\n# Shapes\n\nnote\n").serialize(), "# Shapes\n\nnote\n");
}

TEST(Document, SecondMetaReplacesTheFirst) {
    const auto doc = parse("# Meta\n@title A\n## Tags\nx\n# Meta\n@author B\n");
    // The replacement is complete, not field by field: the title and the tag of the first Meta are
    // gone and only the author of the second remains.
    EXPECT_EQ(doc.meta, (sectioned::Meta{{}, "B", {}, {}}));
}

TEST(Document, ErrorsEndTheParse) {
    struct Case {
        std::string text;
        bool strict;
        std::string message;
    };
    const Case cases[] = {
        // A Shapes block reports the block line; the list turns it into the file line.
        {"# Shapes\n## ok\n1\n## bad\n\n1\n  x \n", false, "line 7: not a number: x"},
        // A Voices block reports its own block-relative line, which stays.
        {"\n\n# Voices\n## v\n\nshape s\nhuh\n", false, "line 2: unknown voice line"},
        {"# Meta\n@version 2\n", false, "unknown meta directive '@version'"},
        {"## b\n", false, "subheader without an enclosing header"},
        {"@import a\ntext\n# Shapes\n", true, "line outside any section: text"},
    };
    for (const Case& c : cases) {
        const auto doc = toy::Document::parse_with(c.text, c.strict);
        ASSERT_FALSE(doc) << c.text;
        EXPECT_EQ(doc.error().message(), c.message);
    }
    // Without strict the same text parses. Strict objects to the plain line "text", not to the
    // "@import" line before it.
    EXPECT_TRUE(toy::Document::parse_with("@import a\ntext\n# Shapes\n", false));

    const auto at = toy::Document::parse_with("# Shapes\n## s\ny\n", false);
    ASSERT_FALSE(at);
    // The line number belongs to this outer error. Its cause is the block parser's own error,
    // whose message has no line prefix.
    ASSERT_NE(at.error().get_if<ParseError::SectionAt>(), nullptr);
    EXPECT_EQ(at.error().cause()->message(), "not a number: y");

    const auto meta = toy::Document::parse_with("# Meta\nplain\n", false);
    ASSERT_FALSE(meta);
    // An error in Meta is held as a Section without a line, and the original error can be
    // recovered from it by type.
    EXPECT_NE(meta.error().get_if<ParseError::Section>()->source.as<sectioned::MetaError>(),
              nullptr);
}

TEST(SectionListOps, CollisionsMapCollidingNamesUnderThePrefix) {
    const auto mine = shapes({shape("kick"), shape("snare"), shape("kick"), shape("hat")});
    const auto existing = shapes({shape("hat"), shape("kick"), shape("tom")});
    // "kick" occurs twice in the list but needs one entry. "snare" is missing from the existing
    // list and "tom" from this one, so neither is renamed.
    EXPECT_EQ(mine.collisions(existing, "drums"),
              (Renames{{"kick", "drums::kick"}, {"hat", "drums::hat"}}));
    EXPECT_TRUE(mine.collisions(shapes({}), "drums").empty());
}

TEST(SectionListOps, MergeFirstWinsKeepsTheFirstOfEachName) {
    auto list = shapes({shape("a", {1})}, {"p"});
    list.merge_first_wins(
        shapes({shape("a", {2}), shape("b", {3}), shape("b", {4}), shape("c")}, {"q"}));
    // The rule also holds among the incoming items: the first "b", with 3, is added and then keeps
    // out the one with 4. The preambles are joined whatever happens to the items.
    EXPECT_THAT(list.items, ElementsAre(shape("a", {1}), shape("b", {3}), shape("c")));
    EXPECT_THAT(list.preamble, ElementsAre("p", "q"));
}

TEST(SectionListOps, SetOriginKeepsEarlierOrigins) {
    auto list = shapes({shape("a"), shape("b", {}, "/x/first.track")});
    list.set_origin("/x/second.track");
    EXPECT_EQ(list.items[0].origin, std::filesystem::path("/x/second.track"));
    EXPECT_EQ(list.items[1].origin, std::filesystem::path("/x/first.track"));
}

TEST(SectionListOps, ApplyRenamesLooksEachNameUpOnce) {
    SectionList<Voice> voices{
        {}, {{"a", Voice{"a", "b", {"a", "c"}}, {}}, {"b", Voice{"b", "", {}}, {}}}};
    // The two entries form a chain on purpose. Applied one after the other they would turn "a"
    // into "b" and then into "c"; with one lookup per name, "a" ends as "b" and the old "b" as
    // "c".
    voices.apply_renames(Renames{{"a", "b"}, {"b", "c"}});
    EXPECT_THAT(names(voices), ElementsAre("b", "c"));
    // The voice's own name, its shape and its list of references are all renamed. The "c" in that
    // list has no entry and stays.
    EXPECT_EQ(voices.items[0].value, (Voice{"b", "c", {"b", "c"}}));
    EXPECT_EQ(voices.items[1].value.name, "c");
}

TEST(SectionListOps, QualifyCollisionsSharesOneMapAcrossKinds) {
    // "kick" collides as a shape; the imported voice of that name and every reference to it
    // follow, while "lead" (no collision) keeps its name.
    toy::ToySections existing;
    existing.shapes = shapes({shape("kick")});
    existing.voices.items.push_back({"pad", Voice{"pad", "", {}}, {}});

    toy::ToySections imported;
    imported.shapes = shapes({shape("kick", {1}), shape("snare")});
    imported.voices.items.push_back({"kick", Voice{"kick", "kick", {}}, {}});
    imported.voices.items.push_back({"lead", Voice{"lead", "kick", {"pad", "kick"}}, {}});
    // This "pad" collides with the existing voice, so the shared map also gets an entry for it,
    // which changes the reference to "pad" inside "lead". Its shape "snare" has no collision and
    // stays.
    imported.voices.items.push_back({"pad", Voice{"pad", "snare", {}}, {}});

    imported.qualify_collisions(existing, "d");
    EXPECT_THAT(names(imported.shapes), ElementsAre("d::kick", "snare"));
    EXPECT_THAT(names(imported.voices), ElementsAre("d::kick", "lead", "d::pad"));
    EXPECT_EQ(imported.voices.items[1].value, (Voice{"lead", "d::kick", {"d::pad", "d::kick"}}));

    // Renaming has to come before this. Otherwise the existing "kick" and "pad" would win, the
    // imported ones would be dropped, and "lead" would refer to the existing items instead.
    existing.merge_first_wins(std::move(imported));
    EXPECT_THAT(names(existing.shapes), ElementsAre("kick", "d::kick", "snare"));
    EXPECT_THAT(names(existing.voices), ElementsAre("pad", "d::kick", "lead", "d::pad"));
}

TEST(SectionListOps, SerializeWritesHeadingPreambleAndItems) {
    std::string out;
    shapes({}).serialize(out);
    EXPECT_EQ(out, "");
    // The empty string is a preamble line of its own, which accounts for the second line break at
    // the end.
    shapes({}, {"only", ""}).serialize(out);
    EXPECT_EQ(out, "# Shapes\n\nonly\n\n");
    // Serializing appends to what the string already holds. With text in front, a blank line is
    // put before the heading; with an empty string, as above, there is none.
    out = "x\n";
    shapes({shape("a", {1}), shape("b")}).serialize(out);
    EXPECT_EQ(out, "x\n\n# Shapes\n\n## a\n1\n\n## b\n");
}

}  // namespace

namespace {

// Texts that a reader trims or whose line ends are ambiguous must still be written so that they
// read back as they were: a trimmed '#' would turn into a heading, and a CR at a line's end
// would be taken for half of a CRLF.
TEST(DocumentWriting, LinesReadBackAsTheyWere) {
    // In "\r\r\n" the last two characters end the line and the first CR belongs to its content.
    // Written with a bare LF, that CR would pair with it as a CRLF and be lost on the next read.
    const char* texts[] = {
        "# Notes\nabc\r\r\n",
        "# Meta\n\n## Tags\n\n  #x\n",
        "# Meta\n\n## Description\n\n\r\r\n",
        "@x\r\r\n",
    };
    for (const char* text : texts) {
        const auto first = toy::Document::parse_with(text, false);
        ASSERT_TRUE(first.has_value()) << text;
        const std::string written = first->serialize();
        const auto again = toy::Document::parse_with(written, false);
        ASSERT_TRUE(again.has_value()) << written;
        // The parsed parts are compared, not the texts, since the written form may end its lines
        // differently from the input.
        EXPECT_EQ(again->preamble, first->preamble) << written;
        EXPECT_EQ(again->meta, first->meta) << written;
        EXPECT_EQ(again->sections, first->sections) << written;
        EXPECT_EQ(again->unknown, first->unknown) << written;
        // A second writing must give the same bytes, so that repeated loading and saving does not
        // keep changing a document.
        EXPECT_EQ(again->serialize(), written);
    }
}

}  // namespace
