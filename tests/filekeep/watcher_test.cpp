#include "filekeep/watcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "filekeep/document.hpp"
#include "filekeep/file_io.hpp"
#include "filekeep/track_file.hpp"
#include "tests/filekeep/temp_folder.hpp"

namespace {

using namespace filekeep::testing;
using filekeep::Watcher;
using platform::watch::Event;
using platform::watch::EventKind;
using platform::watch::Notice;

// Polls until the flag is up, giving up after a generous bound.
bool becomes_changed(const Watcher& w) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!w.changed()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(WatcherFilter, OnlyCreationAndModificationOfTheNameCount) {
    struct Case {
        Notice notice;
        bool changes;
    };
    const fs::path name = "a.track";
    const Case cases[] = {
        {Event{EventKind::create, {"/d/a.track"}}, true},
        {Event{EventKind::modify, {"/d/a.track"}}, true},
        {Event{EventKind::modify, {"/d/other", "/d/a.track"}}, true},
        {Event{EventKind::remove, {"/d/a.track"}}, false},
        {Event{EventKind::access, {"/d/a.track"}}, false},
        {Event{EventKind::other, {"/d/a.track"}}, false},
        {Event{EventKind::modify, {"/d/a.track.new"}}, false},
        {Event{EventKind::modify, {"/d/b.track"}}, false},
        {Event{EventKind::modify, {}}, false},
        {std::unexpected(common::TextError("lost")), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Watcher::signals_change(cases[i].notice, name), cases[i].changes) << i;
}

using WatcherTest = TempFolderTest;

TEST_F(WatcherTest, NoWatcherWithoutANameOrAFolder) {
    EXPECT_FALSE(Watcher::create(""));
    EXPECT_FALSE(Watcher::create("/"));
    EXPECT_FALSE(Watcher::create(dir / ".."));
    EXPECT_FALSE(Watcher::create(dir / "missing" / "a.track"));
    auto w = Watcher::create(dir / "not-yet.track");  // the file itself need not exist
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->changed());
}

TEST_F(WatcherTest, RearmAndClearSetTheFlag) {
    auto w = Watcher::create(dir / "a.track");
    ASSERT_TRUE(w);
    w->rearm();
    EXPECT_TRUE(w->changed());
    w->clear();
    EXPECT_FALSE(w->changed());
}

TEST_F(WatcherTest, WritingTheFileRaisesTheFlag) {
    write_bytes(dir / "a.track", "one");
    auto w = Watcher::create(dir / "a.track");
    ASSERT_TRUE(w);
    write_bytes(dir / "a.track", "two");
    EXPECT_TRUE(becomes_changed(*w));
}

TEST_F(WatcherTest, ReplacingTheFileByRenameRaisesTheFlag) {
    write_bytes(dir / "a.track", "one");
    auto w = Watcher::create(dir / "a.track");
    ASSERT_TRUE(w);
    ASSERT_TRUE(filekeep::write_atomic(dir / "a.track", "two"));
    EXPECT_TRUE(becomes_changed(*w));
}

TEST_F(WatcherTest, RecreatingAfterMovingAwayRaisesTheFlag) {
    write_bytes(dir / "a.track", "one");
    auto w = Watcher::create(dir / "a.track");
    ASSERT_TRUE(w);
    fs::rename(dir / "a.track", dir / "moved.track");
    w->sync();
    EXPECT_FALSE(w->changed()) << "moving the file away is not a change of it";
    write_bytes(dir / "a.track", "again");
    EXPECT_TRUE(becomes_changed(*w));
}

TEST_F(WatcherTest, OtherFilesAndDeletionLeaveTheFlagDown) {
    write_bytes(dir / "a.track", "one");
    auto w = Watcher::create(dir / "a.track");
    ASSERT_TRUE(w);
    write_bytes(dir / "b.track", "other");
    fs::rename(dir / "b.track", dir / "c.track");
    write_bytes(dir / "a.track.new", "a sibling with a longer name");
    fs::create_directory(dir / "sub");
    write_bytes(dir / "sub" / "a.track", "same name, other folder");
    fs::remove(dir / "a.track");
    w->sync();
    EXPECT_FALSE(w->changed());
}

TEST_F(WatcherTest, TheDocumentsOwnSaveStartsAFreshWatch) {
    write_bytes(dir / "a.track", "one");
    auto doc = filekeep::Document<filekeep::TrackFile>::open(dir / "a.track");
    ASSERT_TRUE(doc);
    doc->set_content({"two"});
    ASSERT_TRUE(doc->save());
    ASSERT_NE(doc->watcher(), nullptr);
    doc->watcher()->sync();
    EXPECT_FALSE(doc->watcher()->changed());

    write_bytes(dir / "a.track", "from outside");
    EXPECT_TRUE(becomes_changed(*doc->watcher()));
}

}  // namespace
