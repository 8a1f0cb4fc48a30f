/*
 * Checks a flag that goes up when one named file in a watched folder is created or modified. The
 * filter and start tests need no operating system: FakeWatches supplies the starter, records the
 * folders asked for and lets a test deliver notices by calling the kept callback. The later tests
 * mostly watch a real folder through start_folder_watch, where notices arrive on their own time.
 * There, a test that writes files and expects the flag up polls with becomes_changed, and one that
 * expects it down calls sync() before looking.
 */
#include "filekeep/watcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "filekeep/document.hpp"
#include "filekeep/file_io.hpp"
#include "filekeep/track_file.hpp"
#include "platform/watch/folder_watcher.hpp"
#include "tests/filekeep/temp_folder.hpp"

namespace {

using namespace filekeep::testing;
using filekeep::Watcher;
using Event = filekeep::WatchEvent;
using EventKind = filekeep::WatchEventKind;
using Notice = filekeep::WatchNotice;
using platform::watch::start_folder_watch;

// Polls until the flag is up, giving up after a generous bound.
bool becomes_changed(const Watcher& w) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!w.changed()) {
        // Checked after the flag was seen down, so a flag already up returns at once without a
        // sleep.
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
    // The filter gets full paths and a bare name. A match on the second path of a notice is
    // enough, an empty path list matches nothing, and "/d/a.track.new" shows that a shared
    // beginning is no match. An error in place of an event counts as a change, since what happened
    // to the file is then unknown.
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

// Folder watches without the operating system: the starter records each folder it is asked for
// and keeps the callback, through which a test delivers notices itself.
struct FakeWatches {
    struct Idle final : filekeep::FolderWatch {
        void sync() override {}
    };

    std::vector<fs::path> folders;
    // A refused start adds a folder but no callback, so the two vectors can differ in length.
    std::vector<filekeep::WatchCallback> callbacks;
    bool refuse = false;

    // The starter captures `this`: the FakeWatches must stay in place for as long as the starter
    // or a copy of it may be called.
    filekeep::FolderWatchStarter starter() {
        return [this](const fs::path& folder, filekeep::WatchCallback callback)
                   -> std::expected<std::unique_ptr<filekeep::FolderWatch>, common::TextError> {
            // Recorded before the refusal, so a test can tell a starter that refused from one that
            // was not asked.
            folders.push_back(folder);
            if (refuse) return std::unexpected(common::TextError("cannot watch"));
            callbacks.push_back(std::move(callback));
            return std::make_unique<Idle>();
        };
    }
};

TEST(WatcherStart, WatchesTheFilesFolderThroughTheStarterItIsGiven) {
    // A bare name has an empty parent path, which must become "." to be watchable. With
    // "/d/a.track/" the standard library would give an empty file name and the parent
    // "/d/a.track", so the separator has to go first.
    const struct {
        fs::path path;
        fs::path folder;
    } cases[] = {
        {"/d/a.track", "/d"},   {"/d/e/a.track", "/d/e"}, {"a.track", "."},
        {"sub/a.track", "sub"}, {"/d/a.track/", "/d"},  // trailing separators name the same entry
        {"/a.track", "/"},
    };
    for (const auto& c : cases) {
        FakeWatches watches;
        auto w = Watcher::create(c.path, watches.starter());
        ASSERT_TRUE(w) << c.path;
        EXPECT_EQ(watches.folders, std::vector<fs::path>{c.folder}) << c.path;
        EXPECT_EQ(w->file_name(), "a.track") << c.path;
    }
}

TEST(WatcherStart, NoWatcherWithoutAStarterOrWhenItRefuses) {
    EXPECT_FALSE(Watcher::create("/d/a.track", filekeep::FolderWatchStarter{}));
    FakeWatches watches;
    watches.refuse = true;
    EXPECT_FALSE(Watcher::create("/d/a.track", watches.starter()));
    // One entry shows that the failure came from the starter's own refusal.
    EXPECT_EQ(watches.folders.size(), 1u);
    // Nothing to watch: the starter is not even asked.
    EXPECT_FALSE(Watcher::create("/d/..", watches.starter()));
    EXPECT_EQ(watches.folders.size(), 1u);
}

TEST(WatcherStart, NoticesThroughTheStartersCallbackRaiseTheFlag) {
    FakeWatches watches;
    auto w = Watcher::create("/d/a.track", watches.starter());
    ASSERT_TRUE(w);
    ASSERT_EQ(watches.callbacks.size(), 1u);
    // The neighbour's notice goes first: after the matching one the flag would be up already and
    // could hide a wrong reaction. No wait is needed, as the callback is called directly.
    watches.callbacks[0](Event{EventKind::modify, {"/d/b.track"}});
    EXPECT_FALSE(w->changed());
    watches.callbacks[0](Event{EventKind::modify, {"/d/a.track"}});
    EXPECT_TRUE(w->changed());
}

using WatcherTest = TempFolderTest;

TEST_F(WatcherTest, ADocumentWithoutAStarterIsNotWatchedAndOneWithItIsAfterSaving) {
    FakeWatches watches;
    filekeep::Document<filekeep::TrackFile> watched({"x"}, watches.starter());
    filekeep::Document<filekeep::TrackFile> unwatched({"x"});
    EXPECT_EQ(watched.watcher(), nullptr);  // no path yet
    // Saving gives the document its path, and with it something to watch.
    ASSERT_TRUE(watched.save_as(dir / "a.track"));
    ASSERT_TRUE(unwatched.save_as(dir / "b.track"));
    EXPECT_NE(watched.watcher(), nullptr);
    EXPECT_EQ(unwatched.watcher(), nullptr);
    EXPECT_EQ(watches.folders, std::vector<fs::path>{dir});
}

TEST_F(WatcherTest, NoWatcherWithoutANameOrAFolder) {
    EXPECT_FALSE(Watcher::create("", start_folder_watch));
    EXPECT_FALSE(Watcher::create("/", start_folder_watch));
    EXPECT_FALSE(Watcher::create(dir / "..", start_folder_watch));
    EXPECT_FALSE(Watcher::create(dir / "missing" / "a.track", start_folder_watch));
    auto w = Watcher::create(dir / "not-yet.track",
                             start_folder_watch);  // the file itself need not exist
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->changed());
}

TEST_F(WatcherTest, RearmAndClearSetTheFlag) {
    auto w = Watcher::create(dir / "a.track", start_folder_watch);
    ASSERT_TRUE(w);
    // Nothing touches the folder here, so the flag moves through these two calls alone: rearm()
    // itself raises it.
    w->rearm();
    EXPECT_TRUE(w->changed());
    w->clear();
    EXPECT_FALSE(w->changed());
}

TEST_F(WatcherTest, WritingTheFileRaisesTheFlag) {
    // Written before the watch starts, which leaves the second write to raise the flag.
    write_bytes(dir / "a.track", "one");
    auto w = Watcher::create(dir / "a.track", start_folder_watch);
    ASSERT_TRUE(w);
    write_bytes(dir / "a.track", "two");
    EXPECT_TRUE(becomes_changed(*w));
}

TEST_F(WatcherTest, ReplacingTheFileByRenameRaisesTheFlag) {
    write_bytes(dir / "a.track", "one");
    auto w = Watcher::create(dir / "a.track", start_folder_watch);
    ASSERT_TRUE(w);
    ASSERT_TRUE(filekeep::write_atomic(dir / "a.track", "two"));
    EXPECT_TRUE(becomes_changed(*w));
}

TEST_F(WatcherTest, RecreatingAfterMovingAwayRaisesTheFlag) {
    write_bytes(dir / "a.track", "one");
    auto w = Watcher::create(dir / "a.track", start_folder_watch);
    ASSERT_TRUE(w);
    fs::rename(dir / "a.track", dir / "moved.track");
    // Without this the next check could pass merely because the notice of the move had not arrived
    // yet.
    w->sync();
    EXPECT_FALSE(w->changed()) << "moving the file away is not a change of it";
    // The watch is on the folder, not on the file that was moved away, so a new file under the old
    // name is still seen.
    write_bytes(dir / "a.track", "again");
    EXPECT_TRUE(becomes_changed(*w));
}

TEST_F(WatcherTest, OtherFilesAndDeletionLeaveTheFlagDown) {
    write_bytes(dir / "a.track", "one");
    auto w = Watcher::create(dir / "a.track", start_folder_watch);
    ASSERT_TRUE(w);
    write_bytes(dir / "b.track", "other");
    fs::rename(dir / "b.track", dir / "c.track");
    write_bytes(dir / "a.track.new", "a sibling with a longer name");
    fs::create_directory(dir / "sub");
    // signals_change is given no folder to compare, so this write would count if the watch reached
    // into subfolders.
    write_bytes(dir / "sub" / "a.track", "same name, other folder");
    fs::remove(dir / "a.track");
    w->sync();
    EXPECT_FALSE(w->changed());
}

TEST_F(WatcherTest, TheDocumentsOwnSaveStartsAFreshWatch) {
    write_bytes(dir / "a.track", "one");
    auto doc = filekeep::Document<filekeep::TrackFile>::open(dir / "a.track", start_folder_watch);
    ASSERT_TRUE(doc);
    doc->set_content({"two"});
    ASSERT_TRUE(doc->save());
    ASSERT_NE(doc->watcher(), nullptr);
    // The watcher is fetched again after save() instead of being kept from before, since saving
    // may replace it. sync() then gives notices of the document's own write their chance to show
    // up wrongly.
    doc->watcher()->sync();
    EXPECT_FALSE(doc->watcher()->changed());

    // Proves that the quiet flag above came from a live watch and not from one that had stopped.
    write_bytes(dir / "a.track", "from outside");
    EXPECT_TRUE(becomes_changed(*doc->watcher()));
}

}  // namespace
