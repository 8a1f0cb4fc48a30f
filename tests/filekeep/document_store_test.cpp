/*
 * Checks that a store hands out one shared handle per file path, and that handles can be read,
 * written and saved from several threads. The first tests follow a handle through opening,
 * writing, closing and saving. The last two run overlapping saves, first through one shared handle
 * and then through two stores whose handles know nothing of each other, and look for mixed texts
 * and leftover files.
 */
#include "filekeep/document_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "tests/filekeep/temp_folder.hpp"

namespace {

using namespace filekeep::testing;
using filekeep::DocumentStore;

using DocumentStoreTest = TempFolderTest;

TEST_F(DocumentStoreTest, OneHandlePerNormalisedPath) {
    DocumentStore store;
    auto first = store.open(dir / "a.track", "text");
    // The `x/..` and `.` parts cancel out, so this finds the handle that is already open and drops
    // the text passed in.
    auto same = store.open(dir / "x" / ".." / "." / "a.track", "ignored");
    EXPECT_EQ(first, same);
    EXPECT_EQ(same->read(), "text");
    EXPECT_EQ(first->path(), dir / "a.track");
    EXPECT_EQ(first->version(), 0u);
    EXPECT_NE(store.open(dir / "b.track", "text"), first);
}

TEST_F(DocumentStoreTest, WriteCountsVersionsOnlyForNewText) {
    DocumentStore store;
    auto h = store.write(dir / "a.track", "one");  // new handle: version 0
    EXPECT_EQ(h->version(), 0u);
    store.write(dir / "a.track", "one");
    EXPECT_EQ(h->version(), 0u);
    store.write(dir / "a.track", "two");
    EXPECT_EQ(h->version(), 1u);
    EXPECT_EQ(h->read(), "two");
    h->write("two");  // the handle itself counts every write
    EXPECT_EQ(h->version(), 2u);
}

TEST_F(DocumentStoreTest, CloseForgetsTheHandleButHoldersKeepIt) {
    DocumentStore store;
    auto held = store.open(dir / "a.track", "old");
    store.close(dir / "./a.track");
    // After the close, the old handle and the one opened next are separate: writing to one does
    // not show in the other.
    held->write("still usable");
    auto fresh = store.open(dir / "a.track", "new");
    EXPECT_NE(fresh, held);
    EXPECT_EQ(fresh->read(), "new");
    EXPECT_EQ(held->read(), "still usable");
}

TEST_F(DocumentStoreTest, SaveWritesTheTextAtomically) {
    DocumentStore store;
    auto h = store.open(dir / "a.track", "saved");
    ASSERT_TRUE(h->save());
    EXPECT_EQ(read_bytes(dir / "a.track"), "saved");
    // Opening a path in a folder that does not exist works, because only the save touches the
    // disk.
    auto bad = store.open(dir / "none" / "a.track", "x")->save();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code(), std::errc::no_such_file_or_directory);
}

// Readers, a writer and savers at once: every read and every saved file is one whole version.
TEST_F(DocumentStoreTest, ConcurrentUseSeesWholeVersions) {
    DocumentStore store;
    auto h = store.open(dir / "a.track", std::string(4096, 'a'));
    // Each version is 4096 copies of one letter, so a second letter or another length means that a
    // read caught part of a write.
    const auto whole = [](const std::string& s) {
        return s.size() == 4096 && s.find_first_not_of(s[0]) == std::string::npos;
    };
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        // The letter changes with each write, from a to z and round again, so two neighbouring
        // versions can be told apart.
        for (int i = 0; i < 200; ++i) h->write(std::string(4096, static_cast<char>('a' + i % 26)));
    });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (!whole(h->read())) ok = false;
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (!h->save()) ok = false;
                if (!whole(read_bytes(dir / "a.track"))) ok = false;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(ok);
    // Each of the 200 writes counts once. Reads and saves leave the version alone.
    EXPECT_EQ(h->version(), 200u);
    // No temporary file may stay behind beside the saved one.
    EXPECT_EQ(entries(), std::vector<std::string>{"a.track"});
}

// Handles of one file from two stores do not take turns with each other: their saves overlap, and
// each must still succeed and put one whole text in place.
TEST_F(DocumentStoreTest, SavesOfOneFileFromTwoStoresDoNotCollide) {
    DocumentStore one, two;
    // The lengths differ too, so a short text written over a long one would show by its leftover
    // tail.
    const std::string a(64 * 1024, 'a'), b(48 * 1024, 'b');
    auto first = one.open(dir / "a.track", a);
    auto second = two.open(dir / "a.track", b);
    ASSERT_NE(first, second);
    std::atomic<int> failed_saves{0}, torn_files{0};
    const auto save_often = [&](const std::shared_ptr<filekeep::DocHandle>& h) {
        for (int i = 0; i < 100; ++i) {
            if (!h->save()) ++failed_saves;
            const std::string now = read_bytes(dir / "a.track");
            // The other thread may have saved in between, so either text is right here, as long as
            // it is complete.
            if (now != a && now != b) ++torn_files;
        }
    };
    std::thread t1(save_often, first), t2(save_often, second);
    t1.join();
    t2.join();
    EXPECT_EQ(failed_saves, 0);
    EXPECT_EQ(torn_files, 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.track"});
}

}  // namespace
