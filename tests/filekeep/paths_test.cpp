/*
 * Checks how a document's path leads to the place of its backups. The path is made absolute and
 * freed of dots, its hash names a folder under the local data folder, and the file name with the
 * generation number names the backup inside it. The later tests use the fixture's temporary data
 * folder.
 */
#include "filekeep/paths.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "filekeep/backups.hpp"
#include "tests/filekeep/temp_folder.hpp"

namespace {

using namespace filekeep::testing;
using filekeep::backup_path;
using filekeep::normalised_absolute;

TEST(NormalisedAbsolute, DropsDotsWithoutResolvingLinks) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/a/b/c", "/a/b/c"},
        {"/a/./b/../c", "/a/c"},
        {"/a/b/../../..", "/.."},  // nothing left to remove: ".." stays
        {"/a//b/", "/a/b"},
        {"/./a/.", "/a"},
        {"/", "/"},
        {"", ""},
    };
    // Paths compare element by element: a trailing slash left in the result would fail a case, a
    // doubled one inside it would not.
    for (const Case& c : cases) EXPECT_EQ(normalised_absolute(c.in), fs::path(c.out)) << c.in;

    const fs::path cwd = fs::current_path();
    EXPECT_EQ(normalised_absolute("x/../y.track"), cwd / "y.track");
    EXPECT_EQ(normalised_absolute("."), cwd);
}

// The hash names folders on disk, so a function giving other values would no longer lead to
// backups already kept.
TEST(Fnv1a64, MatchesKnownValues) {
    EXPECT_EQ(filekeep::fnv1a_64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(filekeep::fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(filekeep::fnv1a_64("foobar"), 0x85944171f73967e8ULL);
}

using BackupPath = TempFolderTest;

TEST_F(BackupPath, LivesUnderTheDataFolderByHashOfTheNormalisedPath) {
    const fs::path p = backup_path("/music/./x/../a.track", 1);
    EXPECT_EQ(p, data / "filekeep" / "30053448616205b0" / "a.track.1")
        << "hash of \"/music/a.track\": " << std::hex << filekeep::fnv1a_64("/music/a.track");
    // The generation goes only into the file name, so all generations of one document share a
    // folder, however its path was spelled.
    EXPECT_EQ(backup_path("/music/a.track", 12).filename(), "a.track.12");
    EXPECT_EQ(backup_path("/music/x/../a.track", 2).parent_path(), p.parent_path());
    EXPECT_NE(backup_path("/music/b.track", 1).parent_path(), p.parent_path());

    // Leading zeros are kept; a path without a file name uses the bare generation.
    EXPECT_EQ(backup_path("/m/1226.track", 1).parent_path().filename(), "00c83dac3755f560");
    EXPECT_EQ(backup_path("/", 3).filename(), "3");
    // A file name that is not UTF-8 is written lossily.
    EXPECT_EQ(backup_path("/m/\xFF.track", 1).filename(), "\xEF\xBF\xBD.track.1");
}

TEST_F(BackupPath, DataFolderFollowsTheEnvironment) {
    EXPECT_EQ(filekeep::local_data_dir(), data);
    // A relative XDG_DATA_HOME is not a data folder; the home's one is used instead.
    const char* home = std::getenv("HOME");
    // Copied because the setenv below may invalidate the text that getenv returned; afterwards the
    // pointer serves only to tell whether HOME was set.
    const std::string old_home = home ? home : "";
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::setenv("HOME", dir.c_str(), 1);
    // EXPECT carries on after a mismatch, so HOME is still put back below for the tests that
    // follow in this process.
    EXPECT_EQ(filekeep::local_data_dir(), dir / ".local" / "share");
    if (home)
        ::setenv("HOME", old_home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

}  // namespace
