/*
 * The built-in std: texts are checked first on their own, by parsing them and writing them back,
 * and then as imports pulled into a song by SongProgram. The rest covers the step from an import
 * path to its text: which paths count as std names, which message each kind of failure gives, and
 * that a file's bytes arrive unchanged. Both forms of read_source, in the format layer and in the
 * track layer, must report the same message.
 */
#include "engine/track/format/source.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/track/format/source_library.hpp"
#include "engine/track/graph/read_source.hpp"
#include "engine/track/graph/song_program.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace source = track::format::source;
using testing::ElementsAre;
using track::multisong::TrackDocument;

// These are the five libraries that define sounds. std:instruments is absent because it holds
// nothing but imports and is compared as a whole text below.
const std::vector<std::string> library_names = {"std:drums", "std:chiptune", "std:japanese",
                                                "std:orchestral", "std:electronic"};

TEST(Libraries, AreCanonicalTextsWithTheirMeta) {
    struct Expected {
        std::string title;
        std::string tag;
        std::size_t sounds;
    };
    // The sound counts add up to 7 + 7 + 5 + 15 + 7 = 41, the total expected when std:instruments
    // brings all five in. A sound added to a library changes both numbers.
    const std::map<std::string, Expected> expected = {
        {"std:drums", {"Drum Sounds", "drums", 7}},
        {"std:chiptune", {"Chiptune Sounds", "chiptune", 7}},
        {"std:japanese", {"Japanese Sounds", "japanese", 5}},
        {"std:orchestral", {"Orchestral Sounds", "orchestral", 15}},
        {"std:electronic", {"Electronic Sounds", "electronic", 7}},
    };
    for (const std::string& name : library_names) {
        const auto text = source::std_source(name);
        ASSERT_TRUE(text) << name;
        const auto document = TrackDocument::parse_with(*text, true);
        ASSERT_TRUE(document) << name << ": " << document.error().message();
        // Written exactly as the writer lays it out.
        EXPECT_EQ(document->serialize(), *text) << name;
        EXPECT_EQ(document->meta.title, expected.at(name).title);
        EXPECT_EQ(document->meta.author, "vessick");
        EXPECT_TRUE(document->meta.description);
        EXPECT_THAT(document->meta.tags, ElementsAre(expected.at(name).tag));
        EXPECT_EQ(document->sections.sounds.items.size(), expected.at(name).sounds) << name;
        // Together with the two checks below, this rules out songs and loose text before the first
        // heading or the first sound.
        EXPECT_TRUE(document->sections.sounds.preamble.empty());
        EXPECT_TRUE(document->sections.songs.items.empty());
        EXPECT_TRUE(document->preamble.empty());
    }
    // The order of these lines matters beyond the text itself: it decides the order of the merged
    // sounds, whose first and last entries are checked further down.
    EXPECT_EQ(source::std_source("std:instruments"),
              "@import std:orchestral\n@import std:chiptune\n@import std:drums\n"
              "@import std:electronic\n@import std:japanese\n");
    // Five sound libraries and std:instruments make six.
    EXPECT_EQ(source::libraries().size(), 6u);
}

TEST(Libraries, DrumKitSoundsReadAsListed) {
    const auto document = TrackDocument::parse_with(*source::std_source("std:drums"), false);
    ASSERT_TRUE(document);
    std::vector<std::string> names;
    for (const auto& item : document->sections.sounds.items) names.push_back(item.name);
    EXPECT_THAT(names, ElementsAre("kick", "tom", "snare", "clap", "rim", "hihat", "openhat"));
    const auto* kick = document->sections.sounds.get("kick");
    // The pointer and the first harmonic are used right after, so these two checks stop the test
    // instead of letting it go on.
    ASSERT_NE(kick, nullptr);
    ASSERT_EQ(kick->harmonics.size(), 1u);
    EXPECT_EQ(kick->harmonics[0].wave, "sine");
    EXPECT_EQ(kick->decay.time, 0.25f);
    EXPECT_FALSE(kick->decay.ease_in);
    EXPECT_TRUE(kick->decay.ease_out);
    // Exact comparison works here because the parsed text and the literal round to the same float,
    // even for values such as 0.04 that have no exact binary form.
    EXPECT_EQ(kick->slide_amount, 5.0f);
    EXPECT_EQ(kick->slide_time, 0.04f);
    EXPECT_EQ(kick->volume, 0.9f);
}

TEST(Libraries, InstrumentsOfferAll41SoundsOnce) {
    // Only the song itself is listed. The import is found among the built-in libraries, and its
    // own imports are followed one level further.
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"song.track", "@import std:instruments\n# Songs\n## main\n"}};
    const auto program = track::SongProgram::from_sources("song.track", sources);
    ASSERT_TRUE(program) << program.error().message();
    const auto& sounds = program->document.sections.sounds.items;
    EXPECT_EQ(sounds.size(), 41u);
    std::set<std::string> distinct;
    for (const auto& item : sounds) distinct.insert(item.name);
    // As many distinct names as items means that no two libraries contribute the same sound name.
    EXPECT_EQ(distinct.size(), 41u);
    // The five libraries in their import order, each item marked with where it came from.
    EXPECT_EQ(sounds.front().name, "lead");
    // The origin is the library that defines the sound, not std:instruments, through which it was
    // imported.
    EXPECT_EQ(sounds.front().origin, fs::path("std:orchestral"));
    EXPECT_EQ(sounds.back().name, "taiko");
    EXPECT_EQ(sounds.back().origin, fs::path("std:japanese"));
}

class ReadSource : public track::testing::TempDirTest {};

TEST_F(ReadSource, LibrariesUrlsAndFiles) {
    EXPECT_EQ(source::read_source("std:drums").value(), *source::std_source("std:drums"));
    struct Case {
        fs::path path;
        std::string message;
    };
    // The kind of path is settled before any file is opened: a std: prefix with an unknown name,
    // wrong case included, is an import error, and :// marks a download even in the middle of a
    // relative path. Only the last case reaches the file system, and its ending is the system's
    // own error text.
    const Case failures[] = {
        {"std:Drums",
         "import 'std:Drums': read error: unknown std import (enable the 'std-instruments' "
         "feature)"},
        {"std:",
         "import 'std:': read error: unknown std import (enable the 'std-instruments' "
         "feature)"},
        {"http://example.com/a.track",
         "import download 'http://example.com/a.track': the 'online' feature is disabled"},
        {"lib/x://y.track", "import download 'lib/x://y.track': the 'online' feature is disabled"},
        {dir / "missing.track", "import '" + (dir / "missing.track").string() +
                                    "': read error: No such file or directory"},
    };
    for (const Case& c : failures) {
        const auto text = source::read_source(c.path);
        ASSERT_FALSE(text) << c.path;
        EXPECT_EQ(text.error().message(), c.message);
        // The document layer's form shows the same text.
        EXPECT_EQ(track::read_source(c.path).error().message(), c.message);
    }
    // The fixture writes in binary mode, so the carriage return is really in the file, and reading
    // must not turn it into a bare line feed.
    const fs::path file = write("a.track", "# Songs\r\n");
    EXPECT_EQ(source::read_source(file).value(), "# Songs\r\n");
}

TEST(StdNames, RecognisesOnlyValidUtf8StdPaths) {
    // is_std_path looks at the prefix alone, so an empty or unknown name passes. std_import below
    // also needs the name to exist.
    EXPECT_TRUE(source::is_std_path("std:"));
    EXPECT_TRUE(source::is_std_path("std:nothing"));
    EXPECT_FALSE(source::is_std_path("std"));
    EXPECT_FALSE(source::is_std_path("STD:drums"));
    // The path is compared as written, without being normalised first.
    EXPECT_FALSE(source::is_std_path("./std:drums"));
    // The byte 0xFF never occurs in valid UTF-8, so the prefix is not enough here.
    EXPECT_FALSE(source::is_std_path(fs::path(std::string("std:\xff"))));
    EXPECT_TRUE(source::std_import("std:japanese"));
    EXPECT_FALSE(source::std_import("std:nothing"));
    EXPECT_FALSE(source::std_import("lib/std:drums"));
    // The lookup takes the full name with its prefix; the bare library name finds nothing.
    EXPECT_FALSE(source::std_source("drums"));
}

}  // namespace
