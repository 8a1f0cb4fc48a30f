/*
 * Checks a folder watcher against real changes in temporary folders. The fixture starts a watcher
 * whose callback stores notices under a mutex; a test changes the folder, then calls seen(), which
 * waits for the watcher to catch up and takes the stored events out. Each comparison therefore
 * covers just the changes since the previous one. Starting on a missing path or on a plain file is
 * checked without the fixture.
 */
#include "platform/watch/folder_watcher.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using EventKind = filekeep::WatchEventKind;
using platform::watch::FolderWatcher;
using Notice = filekeep::WatchNotice;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A temporary folder and a watcher on it that records what it is told.
class FolderWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string, and dir can
        // be set from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "watch-test-XXXXXX").native();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        auto started = FolderWatcher::start(dir, [this](const Notice& n) {
            std::lock_guard lock(mutex);
            notices.push_back(n);
        });
        ASSERT_TRUE(started) << started.error().message();
        watcher = std::move(*started);
    }
    void TearDown() override {
        // The callback uses mutex and notices, which are declared after watcher and so would be
        // destroyed before it. Ending the watcher here keeps both alive for as long as it exists,
        // and keeps the removal of the folder out of its sight.
        watcher.reset();
        fs::remove_all(dir);
    }

    // The events seen so far as (kind, name), after waiting for everything done until now.
    std::vector<std::pair<EventKind, std::string>> seen() {
        // This must come before the lock: the callback takes the same mutex, so holding it while
        // waiting could block the very notices being waited for.
        watcher->sync();
        std::lock_guard lock(mutex);
        std::vector<std::pair<EventKind, std::string>> out;
        for (const Notice& n : notices) {
            EXPECT_TRUE(n.has_value());
            // A notice can hold an error instead of an event. It has already failed the test above
            // and must not be dereferenced.
            if (!n) continue;
            EXPECT_EQ(n->paths.size(), 1u);
            for (const fs::path& p : n->paths) {
                EXPECT_EQ(p.parent_path(), dir);
                out.emplace_back(n->kind, p.filename());
            }
        }
        notices.clear();
        return out;
    }

    fs::path dir;
    std::unique_ptr<FolderWatcher> watcher;
    std::mutex mutex;
    std::vector<Notice> notices;
};

using Seen = std::vector<std::pair<EventKind, std::string>>;

TEST_F(FolderWatcherTest, ReportsEntriesOfTheFolderInOrder) {
    write_file(dir / "a", "x");
    // Creation, the write, and the close after writing.
    EXPECT_EQ(seen(),
              (Seen{{EventKind::create, "a"}, {EventKind::modify, "a"}, {EventKind::modify, "a"}}));

    // A rename inside the folder arrives as two events: the old name is removed, and the new name
    // counts as modified, not created.
    fs::rename(dir / "a", dir / "b");
    EXPECT_EQ(seen(), (Seen{{EventKind::remove, "a"}, {EventKind::modify, "b"}}));

    fs::remove(dir / "b");
    EXPECT_EQ(seen(), (Seen{{EventKind::remove, "b"}}));

    // Entries of subfolders are not reported, only the subfolder's own creation.
    fs::create_directory(dir / "sub");
    write_file(dir / "sub" / "c", "x");
    EXPECT_EQ(seen(), (Seen{{EventKind::create, "sub"}}));

    // Nothing happened: nothing reported.
    EXPECT_EQ(seen(), Seen{});
}

TEST_F(FolderWatcherTest, FilesMovedInFromElsewhereAreModifications) {
    std::string pattern = (fs::temp_directory_path() / "watch-src-XXXXXX").native();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path other = pattern;
    write_file(other / "f", "x");
    // The source folder is not watched, so the arrival is all there is to report. Both folders lie
    // under the same temporary directory because a rename cannot cross file systems.
    fs::rename(other / "f", dir / "f");
    EXPECT_EQ(seen(), (Seen{{EventKind::modify, "f"}}));
    fs::remove_all(other);
}

TEST(FolderWatcherStart, FailsForWhatIsNotAFolder) {
    const auto ignore = [](const Notice&) {};
    EXPECT_FALSE(FolderWatcher::start("/no/such/folder", ignore));
    const fs::path file = fs::temp_directory_path() / "watch-test-file";
    write_file(file, "x");
    auto on_file = FolderWatcher::start(file, ignore);
    ASSERT_FALSE(on_file);
    // This is the system's own text for ENOTDIR.
    EXPECT_EQ(on_file.error().message(), "Not a directory");
    fs::remove(file);
}

}  // namespace
