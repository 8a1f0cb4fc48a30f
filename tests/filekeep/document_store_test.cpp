#include "filekeep/document_store.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/filekeep/temp_folder.hpp"

namespace {

using namespace filekeep::testing;
using filekeep::DocumentStore;

using DocumentStoreTest = TempFolderTest;

TEST_F(DocumentStoreTest, OneHandlePerNormalisedPath) {
    DocumentStore store;
    auto first = store.open(dir / "a.track", "text");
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
    auto bad = store.open(dir / "none" / "a.track", "x")->save();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code(), std::errc::no_such_file_or_directory);
}

// Readers, a writer and savers at once: every read and every saved file is one whole version.
TEST_F(DocumentStoreTest, ConcurrentUseSeesWholeVersions) {
    DocumentStore store;
    auto h = store.open(dir / "a.track", std::string(4096, 'a'));
    const auto whole = [](const std::string& s) {
        return s.size() == 4096 && s.find_first_not_of(s[0]) == std::string::npos;
    };
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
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
    EXPECT_EQ(h->version(), 200u);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.track"});
}

}  // namespace
