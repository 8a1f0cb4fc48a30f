/*
 * Checks the block of metadata at the head of a document: reading title, author, description and
 * tags, the errors for bad lines, and the written layout. Texts go through the document splitter
 * first and then to Meta::from_block, so the expected values reflect both steps. Several tests
 * write the result and read it back, which has to give an equal value.
 */
#include "sectioned/meta.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/text.hpp"
#include "sectioned/meta_error.hpp"
#include "sectioned/split.hpp"

namespace {

using sectioned::Meta;
using sectioned::MetaError;
using sectioned::ParseError;
using testing::ElementsAre;

// Takes the first section whatever its title says. The text needs at least one heading, since
// at(0) throws when there is no section. An error from the splitter is passed on unchanged.
std::expected<Meta, ParseError> parse_meta(std::string_view text) {
    auto split = sectioned::split_document(text);
    if (!split) return std::unexpected(split.error());
    const auto& section = split->sections.at(0);
    return Meta::from_block(section.preamble, section.instances);
}

TEST(MetaTest, ReadsDirectivesAndBlocks) {
    const auto meta = parse_meta(
        "# Meta\n"
        "@title Drum Sounds\n"
        "\n"
        "  @author   someone \n"
        "## Description\n"
        "\n"
        "  First line\n"
        "\n"
        "second\n"
        "## Tags\n"
        " drums \n"
        "\n"
        "### ignored\n"
        "x\n");
    ASSERT_TRUE(meta) << meta.error().message();
    EXPECT_EQ(meta->title, "Drum Sounds");
    EXPECT_EQ(meta->author, "someone");
    // The description keeps its indentation and inner blank lines; just the blank lines at its
    // edges are gone. Tags, in contrast, are trimmed and blank lines between them dropped. A
    // deeper heading such as "### ignored" is left out without an error.
    EXPECT_EQ(meta->description, "  First line\n\nsecond");
    EXPECT_THAT(meta->tags, ElementsAre("drums"));
}

// A repeated "## Tags" replaces the list instead of adding to it, so a and b are gone. Runs of
// spaces inside a title are kept, as trimming touches its ends alone.
TEST(MetaTest, LaterValuesReplaceEarlierOnes) {
    const auto meta = parse_meta(
        "# Meta\n@title One\n@title   Big   Band  \n## Tags\na\nb\n## Tags\nc\n"
        "## Description\nx\n## Description\ny\n");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->title, "Big   Band");
    EXPECT_THAT(meta->tags, ElementsAre("c"));
    EXPECT_EQ(meta->description, "y");
}

// The value starts after the first white-space character of any width in bytes, so that no byte
// of a wide space is left in front of it (the written file would no longer be valid UTF-8).
TEST(MetaTest, ValuesFollowAnyWhiteSpace) {
    struct Case {
        std::string line;
        std::optional<std::string> title, author;
    };
    const Case cases[] = {
        {"@title Drums", "Drums", {}},
        {"@title\tDrums", "Drums", {}},
        {"@title\u00A0Drums", "Drums", {}},
        {"@title\u2003Drums", "Drums", {}},
        {"@title\u3000\u00A0 Drums", "Drums", {}},
        {"@title \u00A0Big\u00A0Band\u00A0", "Big\u00A0Band", {}},
        {"@author\u00A0\u00A0me\u2003", {}, "me"},
    };
    for (const Case& c : cases) {
        const auto meta = parse_meta("# Meta\n" + c.line + "\n");
        ASSERT_TRUE(meta) << c.line << ": " << meta.error().message();
        EXPECT_EQ(meta->title, c.title) << c.line;
        EXPECT_EQ(meta->author, c.author) << c.line;
        std::string written;
        meta->serialize(written);
        EXPECT_TRUE(common::is_valid_utf8(written)) << c.line;
        // Values are stored trimmed and written after one plain space, so reading them back gives
        // the same value whichever white space stood there first.
        const auto back = parse_meta(written);
        ASSERT_TRUE(back) << c.line;
        EXPECT_EQ(*back, *meta) << c.line;
    }
}

TEST(MetaTest, ErrorsAreSectionWrappedMetaErrors) {
    struct Case {
        std::string body;
        std::string message;
    };
    // The line is trimmed, then cut at its first white space into name and value. That makes "@
    // title x" a directive named "@" with the value "title x", which is unknown, while a lone "@"
    // fails earlier for lack of a value. Names of directives and subsections are case-sensitive.
    const Case cases[] = {
        {"@title", "meta '@title' needs a value"},
        {"@", "meta '@' needs a value"},
        {"  @  ", "meta '@' needs a value"},
        {"@version", "meta '@version' needs a value"},  // the value check comes first
        {"@version 2", "unknown meta directive '@version'"},
        {"@version\u00A02", "unknown meta directive '@version'"},
        {"@title\u00A0", "meta '@title' needs a value"},
        {"@ title x", "unknown meta directive '@'"},
        {"@Title x", "unknown meta directive '@Title'"},
        {"   just text  ", "expected a '@directive value' line, got 'just text'"},
        {"## Notes\nx", "unknown meta subsection '## Notes'"},
        {"@title ok\n## tags\nx", "unknown meta subsection '## tags'"},
    };
    for (const Case& c : cases) {
        const auto meta = parse_meta("# Meta\n" + c.body + "\n");
        ASSERT_FALSE(meta) << c.body;
        // The wrapper is the kind without a line number, so the message below is exactly that of
        // the inner error.
        const auto* section = meta.error().get_if<ParseError::Section>();
        ASSERT_NE(section, nullptr) << c.body;
        EXPECT_NE(section->source.as<MetaError>(), nullptr) << c.body;
        EXPECT_EQ(meta.error().message(), c.message);
    }
}

TEST(MetaTest, SerializesInCanonicalLayout) {
    struct Case {
        Meta meta;
        std::string text;
    };
    // The fields are title, author, description and tags, in that order. A part without a value is
    // left out together with its heading, and a Meta with nothing set writes nothing, not even "#
    // Meta".
    const Case cases[] = {
        {Meta{}, ""},
        {Meta{{}, {}, {}, {"a", "b"}}, "# Meta\n\n## Tags\n\na\nb\n"},
        {Meta{"T", {}, {}, {}}, "# Meta\n\n@title T\n"},
        {Meta{{}, "me", "one\n\ntwo", {}},
         "# Meta\n\n@author me\n\n## Description\n\none\n\ntwo\n"},
        {Meta{"Drum Sounds", "vessick", "Kit", {"drums"}},
         "# Meta\n\n@title Drum Sounds\n@author vessick\n\n## Description\n\nKit\n\n## "
         "Tags\n\ndrums\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        c.meta.serialize(out);
        EXPECT_EQ(out, c.text);
        // Nothing was written, so there is no section for parse_meta to take.
        if (c.text.empty()) continue;
        const auto back = parse_meta(out);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.meta);
    }

    // Serializing appends to what is already there and puts one blank line between, so the import
    // line above stays intact.
    std::string after = "@import x\n";
    Meta{"T", {}, {}, {}}.serialize(after);
    EXPECT_EQ(after, "@import x\n\n# Meta\n\n@title T\n");
}

}  // namespace
