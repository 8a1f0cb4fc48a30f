/*
 * Checks the in-place upgrade of old track text: one-line sounds turn into blocks, and directives
 * at the top of the file turn into a song named by the second argument. Each upgrade test parses a
 * text, runs the upgrade and looks at its result, which is either an error or a flag telling
 * whether the document changed. The line helpers are tested first on bare strings, and the block
 * test then shows the same splitting and marking within a document. The last test feeds the output
 * back in to show that a second run changes nothing.
 */
#include "engine/track/upgrade/upgrade.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using track::multisong::TrackDocument;
using track::upgrade::upgrade_pre_0_20;

TrackDocument parse(const std::string& text) {
    auto document = TrackDocument::parse_with(text, false);
    // The message is streamed only when the check fails, so error() is not called on a document
    // that parsed.
    EXPECT_TRUE(document) << document.error().message();
    // EXPECT_TRUE does not end the test, so a failed parse still has to return something: an empty
    // document.
    return document ? std::move(*document) : TrackDocument{};
}

TEST(SoundEntryLine, SettingsBecomeDirectivesHarmonicsStay) {
    // The first word decides, and its case matters: `volume` without a value still gets its @,
    // while `Volume 1` and `filter 800` pass through unchanged. The rest of the line, quotes
    // included, is kept as written.
    const std::pair<std::string, std::string> cases[] = {
        {"decay 0.25 ease-out", "@decay 0.25 ease-out"},
        {"sine 1", "sine 1"},
        {"sample \"a b.wav\"", "@sample \"a b.wav\""},
        {"vol-jitter 0.1", "@vol-jitter 0.1"},
        {"distortion 2", "@distortion 2"},
        {"voice alto tilt 1", "@voice alto tilt 1"},
        {"filter 800", "filter 800"},
        {"Volume 1", "Volume 1"},
        {"volume", "@volume"},
        {"", ""},
    };
    for (const auto& [entry, line] : cases)
        EXPECT_EQ(track::upgrade::sound_entry_line(entry), line);
    // The commas give five pieces. Each is trimmed and the two blank ones are dropped, which
    // leaves three lines.
    EXPECT_THAT(track::upgrade::upgrade_sound_lines(" sine 1, , decay 0.25 ease-out,volume 0.9,"),
                ElementsAre("sine 1", "@decay 0.25 ease-out", "@volume 0.9"));
    EXPECT_THAT(track::upgrade::upgrade_sound_lines(""), ElementsAre());
}

TEST(Upgrade, OneLineSoundsBecomeBlocks) {
    TrackDocument document = parse(
        "# Sounds\n"
        "kick: sine 1, decay 0.25 ease-out, volume 0.9\n"
        "\n"
        "hit : sample \"hit.wav\"\n"
        "## pad\n"
        "sine 1\n");
    const auto changed = upgrade_pre_0_20(document, "song");
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_TRUE(*changed);
    // Only sounds were old here. With no directives above the first section, no song is made.
    EXPECT_TRUE(document.sections.songs.items.empty());
    // New blocks follow the existing `pad` block in the order of their old lines, and the space in
    // `hit :` does not become part of the name.
    EXPECT_EQ(document.serialize(),
              "# Sounds\n"
              "\n"
              "## pad\n"
              "sine 1\n"
              "\n"
              "## kick\n"
              "sine 1\n"
              "@decay 0.25 ease-out\n"
              "@volume 0.9\n"
              "\n"
              "## hit\n"
              "@sample \"hit.wav\"\n");
}

TEST(Upgrade, TopOfFileDirectivesBecomeASong) {
    TrackDocument document = parse(
        "@import std:drums\n"
        "@tempo 120\n"
        "\n"
        "  @import other.track\n"
        "@jump chorus.track\n"
        "@jump-at 16 ../songs/bridge.v2.track tempo 90\n"
        "# Layers\n"
        "## drums\n"
        "kick 0 0 1\n"
        "## bass\n");
    ASSERT_TRUE(upgrade_pre_0_20(document, "verse").value());
    // Imports belong to the file and not to a song, so they stay on top with their indentation.
    // The blank line between them goes.
    EXPECT_THAT(document.preamble, ElementsAre("@import std:drums", "  @import other.track"));
    ASSERT_EQ(document.sections.songs.items.size(), 1u);
    const auto& item = document.sections.songs.items[0];
    EXPECT_EQ(item.name, "verse");
    EXPECT_EQ(item.origin, std::nullopt);
    EXPECT_EQ(item.value.tempo, 120.0f);
    // The old file played all its layers, so a song without layer lines of its own lists each one
    // in document order.
    EXPECT_THAT(item.value.layers, ElementsAre("drums", "bass"));
    ASSERT_EQ(item.value.jumps.size(), 1u);
    // Jump targets become song names: the folders and the final `.track` are cut, so
    // `../songs/bridge.v2.track` gives `bridge.v2` with its inner dot intact.
    EXPECT_EQ(item.value.jumps[0].target, "chorus");
    ASSERT_EQ(item.value.jump_ats.size(), 1u);
    EXPECT_EQ(item.value.jump_ats[0].jump.target, "bridge.v2");

    // Layers the song names itself are kept as they are.
    TrackDocument named = parse("@layer bass\n# Layers\n## drums\n## bass\n");
    ASSERT_TRUE(upgrade_pre_0_20(named, "s").value());
    EXPECT_THAT(named.sections.songs.items.at(0).value.layers, ElementsAre("bass"));
}

TEST(Upgrade, NothingOldIsNothingChanged) {
    const std::string texts[] = {
        "@import std:drums\n\n# Songs\n## main\n@layer a\n",
        // A document with songs keeps its top lines; the load checks report them.
        "@tempo 120\n# Songs\n## main\n",
        "",
        "@import a.track\n\n   \n# Layers\n## a\n",
    };
    for (const std::string& text : texts) {
        TrackDocument document = parse(text);
        // The upgrade edits its argument, so a copy is needed to show that a false result also
        // means an untouched document.
        const TrackDocument before = document;
        const auto changed = upgrade_pre_0_20(document, "song");
        ASSERT_TRUE(changed) << text;
        EXPECT_FALSE(*changed) << text;
        EXPECT_EQ(document, before) << text;
    }
}

TEST(Upgrade, Refusals) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"# Sound kick\nsine 1\n",
         "'# Sound kick' is a pre-0.13 header carrying its name, older than this upgrade handles: "
         "rewrite it as a '## <name>' block under a plural section header by hand first"},
        {"# Sounds\njust words\n",
         "'just words' sits before the first block of '# Sounds' and is not a pre-0.20 sound "
         "definition either"},
        {"# Sounds\nhit: sample \"a,b.wav, volume 1\n",
         "sound 'hit' has an unbalanced quote, so its entries cannot be split on commas safely"},
        {"# Sounds\nkick: sine 1\n## kick\nsaw 1\n",
         "sound 'kick' is defined both in the old one-line syntax and as a '## kick' block"},
        {"# Sounds\nkick: sine 1, decay fast\n",
         "line 2: line 2: invalid number for duration: 'fast'"},
        {"@tempo 120\n@bogus 1\n# Layers\n## a\n", "line 2: unknown global directive 'bogus'"},
    };
    for (const Case& c : cases) {
        TrackDocument document = parse(c.text);
        const auto changed = upgrade_pre_0_20(document, "song");
        ASSERT_FALSE(changed) << c.text;
        // The whole message is compared, including the line number and the quoted source text that
        // lead the user to the place.
        EXPECT_EQ(changed.error().message(), c.message);
    }
}

TEST(Upgrade, UpgradedDocumentLoadsCleanly) {
    TrackDocument document = parse(
        "@import std:drums\n@tempo 100\n# Sounds\nbass: triangle 1, decay 0.3\n"
        "# Layers\n## low\nbass 0 -12 4\n");
    // value() throws on an error, so this line tells a refusal apart from a plain false, which
    // would mean nothing was upgraded.
    ASSERT_TRUE(upgrade_pre_0_20(document, "old").value());
    EXPECT_TRUE(track::multisong::check_meta_directives(document));
    EXPECT_TRUE(track::multisong::check_section_preambles(document));
    const std::string text = document.serialize();
    // Sections are written in the order songs, layers, sounds, although the input had its sounds
    // before its layers.
    EXPECT_EQ(text,
              "@import std:drums\n"
              "\n"
              "# Songs\n"
              "\n"
              "## old\n"
              "@tempo 100\n"
              "@layer low\n"
              "\n"
              "# Layers\n"
              "\n"
              "## low\n"
              "bass 0 -12 4\n"
              "\n"
              "# Sounds\n"
              "\n"
              "## bass\n"
              "triangle 1\n"
              "@decay 0.3\n");
    // Nothing old is left.
    TrackDocument again = parse(text);
    EXPECT_FALSE(upgrade_pre_0_20(again, "old").value());
}

}  // namespace
