// Songs, layers and motifs as section kinds of a document: titles, block names, how far their
// error lines are shifted, and references renamed on import qualification.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/track/multisong/layer_section.hpp"
#include "engine/track/multisong/motif_section.hpp"
#include "engine/track/multisong/song_section.hpp"
#include "sectioned/document.hpp"
#include "sectioned/section_list.hpp"
#include "sectioned/sections.hpp"

namespace {

using song::note::Layer;
using track::multisong::Motif;
using track::multisong::Song;

// The order inside lists() is the order in which serialize writes the sections, as the round trip
// below shows: its input starts with Motifs, its output with Songs. Keep both overloads in the
// same order.
struct GrammarSections : sectioned::ListSections<GrammarSections> {
    sectioned::SectionList<Song> songs;
    sectioned::SectionList<Layer> layers;
    sectioned::SectionList<Motif> motifs;

    auto lists() { return std::tie(songs, layers, motifs); }
    auto lists() const { return std::tie(songs, layers, motifs); }
    bool operator==(const GrammarSections&) const = default;
};

using Document = sectioned::Document<GrammarSections>;

// Nine blank preamble lines put "## block" on line 11 and its first body line on line 12.
std::string block_at_line_ten(const std::string& title, const std::vector<std::string>& body) {
    std::string text(9, '\n');
    text += "# " + title + "\n## block\n";
    for (const std::string& line : body) text += line + "\n";
    return text;
}

TEST(SectionKinds, Titles) {
    EXPECT_EQ(sectioned::section_title<Song>(), "Songs");
    EXPECT_EQ(sectioned::section_title<Layer>(), "Layers");
    EXPECT_EQ(sectioned::section_title<Motif>(), "Motifs");
}

TEST(SectionKinds, LayerAndMotifErrorsCarryTheFileLineAndTheBlockLine) {
    struct Case {
        const char* title;
        std::vector<std::string> body;
        const char* message;
    };
    const Case cases[] = {
        {"Layers",
         {"@volume 0.5", "lead 0 0 1", "@bogus"},
         "line 14: line 3: unknown layer directive 'bogus'"},
        {"Layers",
         {"motif m 0 s", "", "  volume 0 1"},
         "line 14: indented pitch/volume curve without a preceding note"},
        {"Motifs", {"0 0 1", "0 0 1", "0 x 1"}, "line 14: line 3: invalid number for pitch: 'x'"},
        {"Motifs",
         {"0 0 1", "0 0 1", "  note 1"},
         "line 14: indented motif line must be a 'pitch'/'volume' curve"},
        // A song's errors keep the line counted in the block.
        {"Songs", {"@tempo 100", "@layer a", "@bogus"}, "line 3: unknown global directive 'bogus'"},
    };
    for (const Case& c : cases) {
        const auto document = Document::parse_with(block_at_line_ten(c.title, c.body), false);
        ASSERT_FALSE(document.has_value()) << c.message;
        EXPECT_EQ(document.error().message(), c.message);
    }
}

TEST(SectionKinds, FromBlocksShiftsByTheBlockLine) {
    // The 12 is the file line of the first body line, so the failing third line is reported as 12
    // + 3 - 1 = 14. The two empty lines before it still count.
    const sectioned::Instance layer_block{"lead", {"", "", "@mute maybe"}, {}, 12};
    EXPECT_EQ(
        sectioned::SectionList<Layer>::from_blocks(std::span(&layer_block, 1)).error().message(),
        "line 14: line 3: invalid bool for mute: 'maybe'");
    const sectioned::Instance motif_block{"m", {"0 0 1", "0 0 1", "0 0"}, {}, 12};
    // The span views a single local block, so the list is built without a container of blocks; the
    // block only has to outlive the call.
    EXPECT_EQ(
        sectioned::SectionList<Motif>::from_blocks(std::span(&motif_block, 1)).error().message(),
        "line 14: line 3: motif note needs duration");
    const sectioned::Instance song_block{"s", {"", "", "@seed x"}, {}, 12};
    const auto songs = sectioned::SectionList<Song>::from_blocks(std::span(&song_block, 1));
    EXPECT_EQ(songs.error().message(), "line 3: invalid seed 'x'");
    EXPECT_NE(songs.error().get_if<sectioned::ParseError::Section>(), nullptr);
}

TEST(SectionKinds, DocumentRoundTrip) {
    // The input is deliberately out of written order: Motifs come first, @layer stands before
    // @tempo, and the layer's note at 4 precedes the one at 0.
    const std::string text =
        "@import std:drums\n"
        "# Motifs\n"
        "## riff\n"
        "0 0 1\n"
        "1 2 1 glide -2 linear\n"
        "# Songs\n"
        "## main\n"
        "@layer lead\n"
        "@tempo 90\n"
        "@marker 8 drop\n"
        "@jump-at drop main if plays < 2\n"
        "# Layers\n"
        "## lead\n"
        "lead 4 0 1\n"
        "lead 0 0 1\n"
        "motif riff 8 bass\n"
        "  note 1 skip\n";
    const auto document = Document::parse_with(text, true);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    const Layer* lead = document->sections.layers.get("lead");
    ASSERT_NE(lead, nullptr);
    // The layer carries its own copy of the block's name, apart from the name the list looks it up
    // by.
    EXPECT_EQ(lead->name, "lead");

    const std::string written = document->serialize();
    // Writing normalises the text: sections follow lists(), @tempo moves ahead of @layer, the
    // layer's notes are sorted by start, and blank lines separate the headings. The indented "note
    // 1 skip" has to stay directly below its motif line, since it belongs to that placement.
    EXPECT_EQ(written,
              "@import std:drums\n"
              "\n"
              "# Songs\n"
              "\n"
              "## main\n"
              "@tempo 90\n"
              "@layer lead\n"
              "@marker 8 drop\n"
              "@jump-at drop main if plays < 2\n"
              "\n"
              "# Layers\n"
              "\n"
              "## lead\n"
              "lead 0 0 1\n"
              "lead 4 0 1\n"
              "motif riff 8 bass\n"
              "  note 1 skip\n"
              "\n"
              "# Motifs\n"
              "\n"
              "## riff\n"
              "0 0 1\n"
              "1 2 1 glide -2 linear\n");
    // Normalising must not change meaning, so the written text has to parse to equal sections.
    // Writing it a second time must give the same text, which shows that the normal form is
    // stable.
    const auto again = Document::parse_with(written, true);
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(again->sections, document->sections);
    EXPECT_EQ(again->serialize(), written);
}

TEST(SectionKinds, QualifyingRenamesReferences) {
    auto imported = Document::parse_with(
        "# Songs\n## main\n@layer lead\n@jump main via riff sound lead\n"
        "# Layers\n## lead\nlead 0 0 1\nmotif riff 0 lead\n# Motifs\n## riff\n0 0 1\n",
        false);
    // Only lead and riff exist on this side. Nothing here is called main, so the imported song has
    // no collision and keeps its name.
    auto existing = Document::parse_with("# Layers\n## lead\n# Motifs\n## riff\n", false);
    ASSERT_TRUE(imported.has_value());
    ASSERT_TRUE(existing.has_value());
    // Renames in place: each colliding name gets the prefix "kit::", and the references to it
    // inside the imported sections have to follow, or they would point at the existing blocks.
    imported->sections.qualify_collisions(existing->sections, "kit");

    const auto& song = imported->sections.songs.items.at(0).value;
    EXPECT_EQ(song.layers, std::vector<std::string>{"kit::lead"});
    EXPECT_EQ(song.jumps.at(0).via->motif, "kit::riff");
    // These sections have no list of sounds, yet sound references named lead are renamed along
    // with the layer of that name, both here and in the layer's notes.
    EXPECT_EQ(song.jumps.at(0).via->sound, "kit::lead");
    // The jump target is a reference too, but main did not collide, so it must stay as written.
    EXPECT_EQ(song.jumps.at(0).target, "main");
    const auto& layer = imported->sections.layers.items.at(0);
    // The name is held twice, on the list item and in the layer itself, and both copies have to
    // change together.
    EXPECT_EQ(layer.name, "kit::lead");
    EXPECT_EQ(layer.value.name, "kit::lead");
    EXPECT_EQ(layer.value.notes.at(0).sound, "kit::lead");
    EXPECT_EQ(layer.value.motifs.at(0).name, "kit::riff");
    EXPECT_EQ(imported->sections.motifs.items.at(0).name, "kit::riff");
}

}  // namespace
