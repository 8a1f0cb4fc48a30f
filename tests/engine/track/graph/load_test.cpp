/*
 * Checks how a track document and its imports are joined into one SongProgram, from files, from
 * text held in memory, or from a parsed document. The file tests write small documents into a
 * temporary directory, load the root and inspect the merged sections or the error text. Together
 * they fix which import failures are tolerated, which error wins, how colliding names are
 * qualified and which song becomes the entry. Some tests rewrite a file and load it again, so the
 * order of writes and loads within a test matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/track/graph/song_program.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using track::SongProgram;

// Keeps the list order, so the tests can also check that a document's own items come before
// imported ones.
template <class T>
std::vector<std::string> names(const sectioned::SectionList<T>& list) {
    std::vector<std::string> out;
    for (const auto& item : list.items) out.push_back(item.name);
    return out;
}

// Gives "loaded" on success, so a load that should have failed shows up as a plain text mismatch.
std::string message_of(const std::expected<SongProgram, sectioned::ParseError>& program) {
    return program ? std::string("loaded") : program.error().message();
}

// The base class supplies dir, the temporary directory, and write, which stores text at a path
// relative to it and returns the full path.
class Load : public track::testing::TempDirTest {};

TEST_F(Load, FollowsImportsRelativeToEachDocument) {
    // The second and third imports cannot be read, one being absent and the other a web address,
    // yet the load must still succeed. The same failures are errors when they concern the entry
    // document itself, as EntryFileErrors shows.
    const fs::path root = write("root.track",
                                "@import lib/a.track\n"
                                "@import missing.track\n"
                                "@import https://example.com/x.track\n"
                                "\n"
                                "# Songs\n"
                                "\n"
                                "## main\n"
                                "@layer beat\n");
    // Its own import is looked up from lib, not from the root's directory, so sub/b.track means
    // lib/sub/b.track.
    write("lib/a.track",
          "@import sub/b.track\n"
          "# Layers\n"
          "## beat\n"
          "kick 0 0 1\n");
    write("lib/sub/b.track",
          "# Sounds\n"
          "## kick\n"
          "sine 1\n"
          "# Songs\n"
          "## later\n"
          "@layer beat\n");

    const auto program = SongProgram::load(root, false);
    ASSERT_TRUE(program) << program.error().message();
    EXPECT_EQ(program->entry, "main");
    EXPECT_EQ(program->base_dir, dir);
    ASSERT_NE(program->entry_song(), nullptr);
    EXPECT_THAT(program->entry_song()->layers, ElementsAre("beat"));
    const auto& sections = program->document.sections;
    // The root's song comes first and the one found two imports deep is added after it, which also
    // leaves main as the entry.
    EXPECT_THAT(names(sections.songs), ElementsAre("main", "later"));
    ASSERT_EQ(sections.layers.items.size(), 1u);
    // Each item remembers the file it came from, not the root that pulled it in.
    EXPECT_EQ(sections.layers.items[0].origin, dir / "lib/a.track");
    ASSERT_EQ(sections.sounds.items.size(), 1u);
    EXPECT_EQ(sections.sounds.items[0].origin, dir / "lib/sub/b.track");
}

TEST_F(Load, AliasQualifiesCollidingNamesAndTheirReferences) {
    // Both documents define kick, and the alias d is what keeps them apart.
    const fs::path root = write("root.track",
                                "@import kit.track as d\n"
                                "# Songs\n"
                                "## main\n"
                                "@layer beat\n"
                                "# Sounds\n"
                                "## kick\n"
                                "sine 1\n");
    write("kit.track",
          "# Layers\n"
          "## beat\n"
          "kick 0 0 1\n"
          "# Sounds\n"
          "## kick\n"
          "saw 1\n");
    const auto program = SongProgram::load(root, false);
    ASSERT_TRUE(program) << program.error().message();
    const auto& sections = program->document.sections;
    // The root's kick keeps its plain name and the imported one becomes d::kick.
    EXPECT_THAT(names(sections.sounds), ElementsAre("kick", "d::kick"));
    // The imported layer can still be found under its plain name, since the root defines no beat
    // of its own.
    const auto* beat = track::multisong::resolve_layer(program->document, "beat");
    ASSERT_NE(beat, nullptr);
    ASSERT_EQ(beat->notes.size(), 1u);
    // The note was written as plain kick in kit.track. Had the reference not been rewritten with
    // the definition, it would now play the root's sine instead of the saw.
    EXPECT_EQ(beat->notes[0].sound, "d::kick");
}

TEST_F(Load, UnknownStdNameIsReportedOnceEverythingElseLoaded) {
    // Neither std name used here exists: std:drum in the root, and std:snares in the document it
    // imports.
    const fs::path root = write("root.track",
                                "@import std:drum\n"
                                "@import other.track\n"
                                "# Songs\n"
                                "## main\n");
    write("other.track", "@import std:snares\n# Sounds\n## pad\nsine 1\n");
    // Only the root's unknown name is reported, although the nested one is unknown too.
    EXPECT_EQ(message_of(SongProgram::load(root, false)),
              "import 'std:drum': read error: unknown std import (enable the 'std-instruments' "
              "feature)");

    // Deeper in the tree, it is still reported, and by its own name.
    write("root.track", "@import other.track\n# Songs\n## main\n");
    EXPECT_EQ(message_of(SongProgram::load(root, false)),
              "import 'std:snares': read error: unknown std import (enable the 'std-instruments' "
              "feature)");

    // A real error of another document wins over the deferred one.
    write("bad.track", "# Songs\n## x\n@bogus\n");
    write("root.track", "@import std:drum\n@import bad.track\n# Songs\n## main\n");
    // The unknown std import stands first in the root, yet the error of bad.track is returned. So
    // loading has to go on past the unknown name and hold its error back until the other documents
    // are read.
    EXPECT_EQ(
        message_of(SongProgram::load(root, false)),
        "in import " + (dir / "bad.track").string() + ": line 1: unknown global directive 'bogus'");
}

TEST_F(Load, NestedImportErrorsNameEveryImportOutermostFirst) {
    const fs::path root = write("root.track", "@import a.track\n# Songs\n## main\n");
    write("a.track", "@import deeper/b.track\n");
    write("deeper/b.track",
          "# Layers\n"
          "## beat\n"
          "kick 0 0 1\n"
          "@bogus 1\n");
    const std::string a = (dir / "a.track").string();
    const std::string b = (dir / "deeper/b.track").string();
    EXPECT_EQ(message_of(SongProgram::load(root, false)),
              "in import " + a + ": in import " + b +
                  ": line 4: line 2: unknown layer directive 'bogus'");

    // A song body reports the line counted in its block only.
    write("deeper/b.track", "# Songs\n\n## s\n@layer x\n@tempo fast\n");
    EXPECT_EQ(message_of(SongProgram::load(root, false)),
              "in import " + a + ": in import " + b + ": line 2: invalid number for tempo: 'fast'");

    // The import chain is kept as causes.
    const auto program = SongProgram::load(root, false);
    ASSERT_FALSE(program);
    // The two imports and the error beneath them make at least 3 links. A lower bound leaves room
    // for further wrapping inside the innermost error.
    EXPECT_GE(common::chain_length(program.error()), 3);
}

TEST_F(Load, EntryFileErrors) {
    const fs::path missing = dir / "nowhere.track";
    EXPECT_EQ(message_of(SongProgram::load(missing, false)),
              "import '" + missing.string() + "': read error: No such file or directory");
    // The web address is refused without a download, since the feature for it is disabled in the
    // build under test.
    EXPECT_EQ(message_of(SongProgram::load("https://example.com/song.track", false)),
              "import download 'https://example.com/song.track': the 'online' feature is disabled");
    const fs::path binary = write("binary.track", std::string("# Songs\n\xff\xfe\n"));
    EXPECT_THAT(message_of(SongProgram::load(binary, false)), HasSubstr("read error"));
    // A library is a document without songs.
    EXPECT_EQ(message_of(SongProgram::load("std:drums", false)),
              "line 0: the entry document defines no song");
}

TEST_F(Load, EntrySongSelection) {
    struct Case {
        std::string root;
        std::string entry_or_error;
    };
    write("songs.track", "# Songs\n## imported\n## second\n");
    // The document's own first song is the entry, whatever its imports define. Without one, the
    // first imported song is used, so songs.track yields imported and not second. In the fourth
    // case the root also defines a song called imported, and that clash does not stop the load.
    // Text that no section would read is an error, not something to skip.
    const Case cases[] = {
        {"# Sounds\n## kick\nsine 1\n", "line 0: the entry document defines no song"},
        {"@import std:drums\n", "line 0: the entry document defines no song"},
        {"@import songs.track\n", "imported"},
        {"@import songs.track\n# Songs\n## own\n## imported\n", "own"},
        {"@import std:drums\n# Songs\n## main\n", "main"},
        {"@import std:drums\n@tempo 120\n# Songs\n## main\n",
         "line 2: '@tempo' outside a song block does nothing: only '@import' is a document-level "
         "directive, a song header belongs in a '## <name>' block under '# Songs'"},
        {"# Sounds\nbass: sine 1\n# Songs\n## main\n",
         "'bass: sine 1' sits before the first block of '# Sounds', where nothing reads it: the "
         "pre-0.20 one-line sound syntax was replaced by a '## bass' block, one harmonic per line "
         "and every setting as its own '@' directive"},
    };
    for (const Case& c : cases) {
        // Overwrites the same root file for each case, while songs.track stays in place for the
        // cases that import it.
        const fs::path root = write("root.track", c.root);
        const auto program = SongProgram::load(root, false);
        EXPECT_EQ(program ? program->entry : program.error().message(), c.entry_or_error) << c.root;
    }
}

TEST(FromSources, LooksImportsUpByFileNameAndLibraries) {
    // The import names folder/parts.track but the source is listed as parts.track: only the file
    // name is compared. Two sources share that name, with different layers, to show which one is
    // used.
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"midi.track",
         "@import folder/parts.track\n@import std:drums\n@import std:drum\n"
         "# Songs\n## midi\n@layer melody\n"},
        {"parts.track", "# Layers\n## old\n"},
        {"parts.track", "# Layers\n## melody\nkick 0 0 1\n"},
    };
    const auto program = SongProgram::from_sources("midi.track", sources);
    // The unknown std:drum does not fail the program here, whereas SongProgram::load reports it.
    ASSERT_TRUE(program) << program.error().message();
    EXPECT_EQ(program->entry, "midi");
    // Sources in memory have no directory, so there is no base for relative paths.
    EXPECT_EQ(program->base_dir, std::nullopt);
    // The later of the two parts.track sources wins, and the layer old from the earlier one is
    // absent.
    EXPECT_THAT(names(program->document.sections.layers), ElementsAre("melody"));
    // None of the given sources defines kick, so it has to come from std:drums.
    EXPECT_NE(track::multisong::resolve_sound(program->document, "kick"), nullptr);

    EXPECT_EQ(message_of(SongProgram::from_sources("song.track", sources)),
              "line 0: entry 'song.track' is not among the given sources");
    EXPECT_EQ(message_of(SongProgram::from_sources("parts.track", sources)),
              "line 0: the entry document defines no song");
}

TEST(FromDocument, ChecksAndKeepsTheBaseDirectory) {
    auto document =
        track::multisong::TrackDocument::parse_with("# Songs\n## a\n## b\n", false).value();
    // The base directory is stored as given, and the first of the two songs becomes the entry.
    const auto program = SongProgram::from_document(document, fs::path("/music"));
    ASSERT_TRUE(program);
    EXPECT_EQ(program->entry, "a");
    EXPECT_EQ(program->base_dir, fs::path("/music"));

    // Changes the preamble after parsing, so the parser has not seen this line. The error shows
    // that from_document checks the document itself, counting lines from the start of the
    // preamble.
    document.preamble = {"@seed 4"};
    EXPECT_EQ(message_of(SongProgram::from_document(document, std::nullopt)),
              "line 1: '@seed' outside a song block does nothing: only '@import' is a "
              "document-level directive, a song header belongs in a '## <name>' block under "
              "'# Songs'");
}

}  // namespace
