/*
 * Exercises a track document as a whole: stray lines before its blocks, line numbers in parse
 * errors, lookup by name and the order of sections on writing. Text before the first block of a
 * section does not fail the parse itself. It is reported by check_section_preambles, a separate
 * pass over the parsed document, just as check_meta_directives is for the lines above the first
 * section. Both passes return an expected without a value, which a helper flattens to "ok" or the
 * message so that tables of cases can compare plain strings.
 */
#include "engine/track/multisong/track_sections.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using track::multisong::TrackDocument;

TrackDocument parse(const std::string& text) {
    // The message is streamed only when the expectation fails, so error() is not called on a
    // document that parsed. The expectation is not fatal, hence the empty document returned below.
    auto document = TrackDocument::parse_with(text, false);
    EXPECT_TRUE(document) << document.error().message();
    return document ? std::move(*document) : TrackDocument{};
}

std::string outcome(const std::expected<void, sectioned::ParseError>& result) {
    return result ? std::string("ok") : result.error().message();
}

const std::string misplaced =
    "' outside a song block does nothing: only '@import' is a document-level directive, a song "
    "header belongs in a '## <name>' block under '# Songs'";

TEST(CheckMetaDirectives, OnlyImportMayStandAtTheTop) {
    struct Case {
        std::vector<std::string> preamble;
        std::string result;
    };
    const Case cases[] = {
        {{"@import std:drums", "@tempo 120"}, "line 2: '@tempo" + misplaced},
        {{"@ import x"}, "ok"},
        {{"@import"}, "ok"},
        {{"@importx"}, "line 1: '@importx" + misplaced},
        {{"", "  ", "\t@seed 4 "}, "line 3: '@seed" + misplaced},
        {{"@"}, "line 1: '@" + misplaced},
        {{"text", "# not a heading when indented", "@@x"}, "line 3: '@@x" + misplaced},
        {{"@Import a.track"}, "line 1: '@Import" + misplaced},
        {{}, "ok"},
    };
    for (const Case& c : cases) {
        TrackDocument document;
        // The preamble is set directly, so each string is one line exactly as given and no parser
        // decides what counts as a heading.
        document.preamble = c.preamble;
        EXPECT_EQ(outcome(track::multisong::check_meta_directives(document)), c.result)
            << testing::PrintToString(c.preamble);
    }
}

TEST(CheckSectionPreambles, NamesTheLineAndWhereItBelongs) {
    const std::string old_syntax =
        " block, one harmonic per line and every setting as its own '@' directive";
    struct Case {
        std::string text;
        std::string result;
    };
    // The hint about the one-line syntax needs three things at once: the section is Sounds, there
    // is a colon, and a single word stands before it. ": sine 1" has no name, "my bass: sine 1"
    // has two words and "# Layers" is another section, so these get the general advice. The quoted
    // text is trimmed, a repeated section has its own preamble checked, and a section of unknown
    // title may hold anything.
    const Case cases[] = {
        {"# Sounds\nbass: sine 1 @decay 0.3\n## kick\nsine 1\n",
         "'bass: sine 1 @decay 0.3' sits before the first block of '# Sounds', where nothing "
         "reads it: the pre-0.20 one-line sound syntax was replaced by a '## bass'" +
             old_syntax},
        {"# Sounds\nsome text\n",
         "'some text' sits before the first block of '# Sounds', where nothing reads it: move it "
         "into a '## <name>' block under '# Sounds'"},
        {"# Sounds\n: sine 1\n",
         "': sine 1' sits before the first block of '# Sounds', where nothing reads it: move it "
         "into a '## <name>' block under '# Sounds'"},
        {"# Sounds\nmy bass: sine 1\n",
         "'my bass: sine 1' sits before the first block of '# Sounds', where nothing reads it: "
         "move it into a '## <name>' block under '# Sounds'"},
        {"# Layers\nbass: sine 1\n",
         "'bass: sine 1' sits before the first block of '# Layers', where nothing reads it: move "
         "it into a '## <name>' block under '# Layers'"},
        {"# Layers\n\n   \n## a\n", "ok"},
        // Lists are checked in their fixed order, not in source order.
        {"# Reverb\nr\n# Songs\ns\n",
         "'s' sits before the first block of '# Songs', where nothing reads it: move it into a "
         "'## <name>' block under '# Songs'"},
        {"# Snapshots\n\n## a\n# Snapshots\n  late  \n",
         "'late' sits before the first block of '# Snapshots', where nothing reads it: move it "
         "into a '## <name>' block under '# Snapshots'"},
        {"# Notes\nanything\n", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(track::multisong::check_section_preambles(parse(c.text))), c.result)
            << c.text;
}

TEST(TrackSections, ErrorsShowFileAndBlockLinesByKind) {
    // The bad line is file line 4, line 2 of its block.
    struct Case {
        std::string kind;
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {"Layers", "kick 0 0 1\n@bogus", "line 4: line 2: unknown layer directive 'bogus'"},
        {"Sounds", "sine 1\n@bogus", "line 4: line 2: unknown sound directive 'bogus'"},
        {"Motifs", "0 0 1\nx 0 1", "line 4: line 2: invalid number for start: 'x'"},
        {"Waves", "0 0\n2 0", "line 4: line 2: wave x must be within 0..=1"},
        {"Tunings", "1\n3/0", "line 4: line 2: ratio has zero denominator"},
        {"Songs", "@layer a\n@bogus", "line 2: unknown global directive 'bogus'"},
        {"Subtitles", "0 hi\nx hi", "line 2: invalid number for subtitle beat: 'x'"},
        {"Snapshots", "a 1\nb", "line 2: snapshot entry needs '<param> <value>'"},
        {"Reverb", "mix 1\nsize 1", "line 2: unknown reverb key 'size'"},
    };
    for (const Case& c : cases) {
        const auto document =
            TrackDocument::parse_with("# " + c.kind + "\n## item\n" + c.body + "\n", false);
        // Fatal, because reading error() from an expected that holds a document is undefined
        // behaviour.
        ASSERT_FALSE(document) << c.kind;
        EXPECT_EQ(document.error().message(), c.message) << c.kind;
    }
}

TEST(Resolve, FirstItemOfAnExactName) {
    const TrackDocument document = parse(
        "# Songs\n## b\n@tempo 90\n## a\n## b\n@tempo 60\n"
        "# Layers\n## l\n@pan 1\n"
        "# Sounds\n## s\nsaw 1\n"
        "# Tunings\n## t\nequal 5\n"
        "# Waves\n## w\n0 0\n"
        "# Subtitles\n## sub\n0 hi\n"
        "# Motifs\n## m\n0 0 1\n"
        "# Snapshots\n## snap\nx 1\n"
        "# Reverb\n## hall\nmix 1\n"
        "# songs\n## lower\n");
    using namespace track::multisong;
    // Checked fatally since the next line dereferences the result. Two blocks are called "b", with
    // tempos 90 and 60, and the first one has to win.
    ASSERT_NE(resolve_song(document, "b"), nullptr);
    EXPECT_EQ(resolve_song(document, "b")->tempo, 90.0f);
    // Compares addresses, not contents: a jump target resolves to the very same Song object, not
    // to an equal one.
    EXPECT_EQ(resolve_jump(document, "b"), resolve_song(document, "b"));
    EXPECT_EQ(resolve_song(document, "B"), nullptr);
    // Section titles are case-sensitive as well, so a block under "# songs" is no song.
    EXPECT_EQ(resolve_song(document, "lower"), nullptr);
    EXPECT_EQ(resolve_layer(document, "l")->pan, 1.0f);
    EXPECT_EQ(resolve_sound(document, "s")->harmonics.at(0).wave, "saw");
    EXPECT_EQ(resolve_tuning(document, "t")->ratios.size(), 5u);
    EXPECT_EQ(resolve_wave(document, "w")->points.size(), 1u);
    EXPECT_EQ(resolve_subtitles(document, "sub")->subtitles.at(0).text, "hi");
    EXPECT_EQ(resolve_motif(document, "m")->notes.size(), 1u);
    EXPECT_EQ(resolve_snapshot(document, "snap")->values.at("x"), 1.0f);
    EXPECT_EQ(resolve_reverb_preset(document, "hall")->mix, 1.0f);
    for (const char* name : {"", "x", "b "}) {
        EXPECT_EQ(resolve_layer(document, name), nullptr);
        EXPECT_EQ(resolve_sound(document, name), nullptr);
        EXPECT_EQ(resolve_tuning(document, name), nullptr);
        EXPECT_EQ(resolve_wave(document, name), nullptr);
        EXPECT_EQ(resolve_subtitles(document, name), nullptr);
        EXPECT_EQ(resolve_motif(document, name), nullptr);
        EXPECT_EQ(resolve_snapshot(document, name), nullptr);
        EXPECT_EQ(resolve_reverb_preset(document, name), nullptr);
    }
    // The section with the lower-case title is kept among the unknown ones instead of being
    // dropped or rejected.
    ASSERT_EQ(document.unknown.size(), 1u);
    EXPECT_EQ(document.unknown[0].title, "songs");
}

TEST(TrackSections, WritesSectionsInTheFixedOrder) {
    // The sections are deliberately shuffled, with the unknown "Notes" in the middle. It has to
    // come out after all the known ones.
    const TrackDocument document = parse(
        "# Reverb\n## r\n# Sounds\n## s\nsine 1\n# Notes\nkept\n# Songs\n## main\n@layer a\n"
        "# Motifs\n## m\n# Layers\n## a\n# Snapshots\n## sn\n# Subtitles\n## st\n"
        "# Waves\n## w\n# Tunings\n## t\n");
    std::vector<std::string> headings;
    std::istringstream lines(document.serialize());
    // The space in "# " keeps block headings out: in "## a" the second character is another '#'.
    // Cutting two characters turns "# Songs" into "Songs".
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("# ")) headings.push_back(line.substr(2));
    EXPECT_THAT(headings, ElementsAre("Songs", "Layers", "Sounds", "Tunings", "Waves", "Subtitles",
                                      "Motifs", "Snapshots", "Reverb", "Notes"));
}

}  // namespace
