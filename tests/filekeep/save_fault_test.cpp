// Saves under faults: a full file system, a folder that turns read-only, a process killed part way.
// Whatever fails, the file on disk stays one whole version and no temporary file outlives the
// next save. The mounts need root; without the privilege those tests skip.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "filekeep/atomic_writer.hpp"
#include "filekeep/backups.hpp"
#include "filekeep/document.hpp"
#include "filekeep/save_file.hpp"
#include "filekeep/track_file.hpp"
#include "tests/filekeep/temp_folder.hpp"

namespace {

using namespace filekeep::testing;
using filekeep::backup_path;
using Doc = filekeep::Document<filekeep::TrackFile>;

// A mount that lasts as long as this value. `error` holds why it could not be made.
class Mount {
public:
    static Mount tmpfs(const fs::path& at, const std::string& options) {
        Mount m;
        if (::mount("tallowhorn-test", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            m.error = fmt::format("mount tmpfs: {}", std::strerror(errno));
        else
            m.at_ = at;
        return m;
    }
    // `from` seen again at `at`, writable until set_read_only.
    static Mount bind(const fs::path& from, const fs::path& at) {
        Mount m;
        if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            m.error = fmt::format("bind mount: {}", std::strerror(errno));
        else
            m.at_ = at;
        return m;
    }

    Mount(Mount&& other) noexcept : error(std::move(other.error)), at_(std::move(other.at_)) {
        other.at_.reset();
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount() {
        if (at_) ::umount2(at_->c_str(), MNT_DETACH);
    }

    // Remounts a bind mount read-only or writable again; the reason when that fails.
    std::optional<std::string> set_read_only(bool read_only) {
        const unsigned long flags = MS_REMOUNT | MS_BIND | (read_only ? MS_RDONLY : 0);
        if (::mount(nullptr, at_->c_str(), nullptr, flags, nullptr) == 0) return std::nullopt;
        return fmt::format("remount: {}", std::strerror(errno));
    }

    std::string error;

private:
    Mount() = default;
    std::optional<fs::path> at_;
};

// "<name>.XXXXXX.new": the writer's temporary files, in the document's folder or the backups'.
std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename();
        if (name.ends_with(".new")) found.push_back(name);
    }
    return found;
}

// Backup generations 1..n of `path`, "-" for one that does not exist.
std::vector<std::string> generations(const fs::path& path, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t g = 1; g <= n; ++g)
        out.push_back(fs::exists(backup_path(path, g)) ? read_bytes(backup_path(path, g)) : "-");
    return out;
}

// ---------------------------------------------------------------------------------------------
// A full file system. The document and its backups share a 64 KiB tmpfs, which counts whole
// pages: after the filler has taken the rest, exactly `free_pages` are left.

class FullDisk : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        mnt = dir / "small";
        fs::create_directory(mnt);
        ::setenv("XDG_DATA_HOME", (mnt / "data").c_str(), 1);
        page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    }

    std::size_t free_pages() const {
        struct statvfs st {};
        EXPECT_EQ(::statvfs(mnt.c_str(), &st), 0);
        return static_cast<std::size_t>(st.f_bavail) * st.f_frsize / page;
    }

    // Takes every free page but `keep` with one file.
    void fill_leaving(std::size_t keep) {
        const fs::path filler = mnt / "filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(page, 'f');
        std::size_t pages = 0;
        while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(page)) ++pages;
        EXPECT_EQ(errno, ENOSPC);
        ASSERT_GE(pages, keep);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>((pages - keep) * page)), 0);
        ::close(fd);
        ASSERT_EQ(free_pages(), keep);
    }

    fs::path mnt;
    std::size_t page = 4096;
};

// A version of `pages` pages less a little, so that it takes exactly that many.
std::string version_text(char fill, std::size_t pages, std::size_t page) {
    return std::string(pages * page - 10, fill);
}

TEST_F(FullDisk, ASaveThatDoesNotFitFailsAndKeepsTheFileAndItsBackups) {
    const struct {
        std::size_t free_pages;
        std::size_t new_pages;  // of the version that does not fit
    } cases[] = {{0, 1}, {0, 2}, {1, 2}, {2, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} free, {} pages", c.free_pages, c.new_pages));
        const Mount small = Mount::tmpfs(mnt, "size=64k,mode=0700");
        if (!small.error.empty()) GTEST_SKIP() << small.error;
        const fs::path p = mnt / "a.track";
        write_bytes(p, "v0");
        auto doc = Doc::open(p);
        ASSERT_TRUE(doc);
        doc->set_backup_count(2);
        for (const char* content : {"v1", "v2", "v3"}) {
            doc->set_content({content});
            ASSERT_TRUE(doc->save());
        }
        ASSERT_EQ(generations(p, 3), (std::vector<std::string>{"v2", "v1", "-"}));
        ASSERT_NO_FATAL_FAILURE(fill_leaving(c.free_pages));

        doc->set_content({version_text('n', c.new_pages, page)});
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto saved = doc->save();
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error().message(), "could not write file");
            ASSERT_NE(saved.error().write_error(), nullptr);
            EXPECT_EQ(saved.error().write_error()->message(), "No space left on device");
        }
        EXPECT_EQ(read_bytes(p), "v3");
        EXPECT_EQ(doc->saved_bytes(), "v3");
        EXPECT_TRUE(doc->is_modified());
        EXPECT_EQ(generations(p, 3), (std::vector<std::string>{"v2", "v1", "-"}));
        EXPECT_EQ(names_in(mnt), (std::vector<std::string>{"a.track", "data", "filler"}));
        EXPECT_EQ(temporaries_in(backup_path(p, 1).parent_path()), std::vector<std::string>{});
        // Whatever the failed writes took is given back.
        EXPECT_EQ(free_pages(), c.free_pages);

        // With room again the same save goes through and rotates once.
        fs::remove(mnt / "filler");
        ASSERT_TRUE(doc->save());
        EXPECT_EQ(read_bytes(p), version_text('n', c.new_pages, page));
        EXPECT_EQ(generations(p, 3), (std::vector<std::string>{"v3", "v2", "-"}));
    }
}

TEST_F(FullDisk, ASaveWithRoomForTheFileButNotItsBackupStillSavesWhole) {
    // The new version fits in what is left, the copy of the old one for the backup no longer does.
    for (const std::size_t new_pages : {1u, 3u}) {
        SCOPED_TRACE(fmt::format("{} pages", new_pages));
        const Mount small = Mount::tmpfs(mnt, "size=64k,mode=0700");
        if (!small.error.empty()) GTEST_SKIP() << small.error;
        const fs::path p = mnt / "a.track";
        const std::string old_version = version_text('o', 2, page);
        write_bytes(p, "v0");
        auto doc = Doc::open(p);
        ASSERT_TRUE(doc);
        doc->set_backup_count(3);
        for (const std::string& content : {std::string("v1"), old_version}) {
            doc->set_content({content});
            ASSERT_TRUE(doc->save());
        }
        const std::vector<std::string> before{"v1", "v0", "-"};
        ASSERT_EQ(generations(p, 3), before);
        ASSERT_NO_FATAL_FAILURE(fill_leaving(new_pages));

        const std::string new_version = version_text('n', new_pages, page);
        doc->set_content({new_version});
        ASSERT_TRUE(doc->save());
        EXPECT_EQ(read_bytes(p), new_version);
        // The backup was skipped and the generations were not shifted for it.
        EXPECT_EQ(generations(p, 3), before);
        EXPECT_EQ(temporaries_in(backup_path(p, 1).parent_path()), std::vector<std::string>{});
        EXPECT_EQ(names_in(mnt), (std::vector<std::string>{"a.track", "data", "filler"}));
        // The old version's pages were freed by the rename.
        EXPECT_EQ(free_pages(), 2u);
    }
}

// ---------------------------------------------------------------------------------------------
// A folder that turns read-only under an open document, and back.

using ReadOnlyFolder = TempFolderTest;

TEST_F(ReadOnlyFolder, ASaveFailsAndLeavesTheFileAsItWas) {
    const fs::path real = dir / "real";
    const fs::path seen = dir / "seen";
    fs::create_directory(real);
    fs::create_directory(seen);
    write_bytes(real / "a.track", "v0");
    const fs::path p = seen / "a.track";
    {
        Mount bind = Mount::bind(real, seen);
        if (!bind.error.empty()) GTEST_SKIP() << bind.error;
        auto doc = Doc::open(p);
        ASSERT_TRUE(doc);
        doc->set_backup_count(2);
        doc->set_content({"v1"});
        ASSERT_TRUE(doc->save());
        if (auto failed = bind.set_read_only(true)) GTEST_SKIP() << *failed;

        // A small change, and one larger than the file.
        for (const std::string& content : {std::string("v2"), std::string(10000, 'x')}) {
            doc->set_content({content});
            auto saved = doc->save();
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error().message(), "could not write file");
            ASSERT_NE(saved.error().write_error(), nullptr);
            EXPECT_EQ(saved.error().write_error()->message(), "Read-only file system");
            EXPECT_EQ(read_bytes(p), "v1");
            EXPECT_EQ(doc->saved_bytes(), "v1");
            EXPECT_EQ(names_in(real), std::vector<std::string>{"a.track"});
            EXPECT_EQ(generations(p, 3), (std::vector<std::string>{"v0", "-", "-"}));
        }

        // Writable again, the next save goes through.
        ASSERT_EQ(bind.set_read_only(false), std::nullopt);
        ASSERT_TRUE(doc->save());
        EXPECT_EQ(read_bytes(real / "a.track"), std::string(10000, 'x'));
        EXPECT_EQ(generations(p, 3), (std::vector<std::string>{"v1", "v0", "-"}));
    }
    EXPECT_EQ(names_in(real), std::vector<std::string>{"a.track"});
    EXPECT_EQ(names_in(seen), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Killed while saving. A child saves numbered versions of one file in a loop until the parent
// kills it; each version says its number and repeats it to a length that varies with it, so a
// partial or mixed file cannot pass for one.

std::string numbered_version(std::uint64_t n) {
    const std::string line = fmt::format("version {}\n", n);
    std::string text;
    const std::size_t lines = 1 + (n * 7919) % 1500;  // up to ~25 KiB
    for (std::size_t i = 0; i < lines; ++i) text += line;
    return text;
}

// The number of the version `text` is, when it is one whole.
std::optional<std::uint64_t> version_number(const std::string& text) {
    constexpr std::string_view head = "version ";
    if (!text.starts_with(head)) return std::nullopt;
    std::uint64_t n = 0;
    const char* digits = text.data() + head.size();
    if (std::from_chars(digits, text.data() + text.size(), n).ec != std::errc{})
        return std::nullopt;
    if (text != numbered_version(n)) return std::nullopt;
    return n;
}

using KilledWhileSaving = TempFolderTest;

TEST_F(KilledWhileSaving, TheFileIsAlwaysOneWholeVersionAndNoTemporaryOutlivesTheNextSave) {
    const fs::path p = dir / "doc" / "a.track";
    fs::create_directory(dir / "doc");
    constexpr std::size_t backups = 3;
    ASSERT_TRUE(filekeep::save_file(p, numbered_version(0), backups));
    const fs::path backup_folder = backup_path(p, 1).parent_path();

    const unsigned seeds[] = {1,  2,  3, 5,  8,  13, 21, 34, 55, 89,
                              97, 42, 7, 11, 17, 19, 23, 29, 31, 37};
    std::uint64_t last = 0;  // the newest version known to be on disk
    int left_behind = 0;     // kills that left a temporary file for the next save to clear
    for (std::size_t round = 0; round < std::size(seeds); ++round) {
        SCOPED_TRACE(fmt::format("round {} seed {}", round, seeds[round]));
        std::mt19937 random(seeds[round]);
        // From before the first save is through to many saves in.
        const long delay_us = std::uniform_int_distribution<long>(0, 40000)(random);
        const std::uint64_t first = (round + 1) * 1000000;

        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            for (std::uint64_t n = first; n < first + 100000; ++n)
                if (!filekeep::save_file(p, numbered_version(n), backups)) ::_exit(2);
            ::_exit(0);
        }
        const timespec wait{0, delay_us * 1000};
        ::nanosleep(&wait, nullptr);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

        // One whole version, the last known one or one the child wrote.
        const auto on_disk = version_number(read_bytes(p));
        ASSERT_TRUE(on_disk) << "the file is no whole version";
        EXPECT_TRUE(*on_disk == last || *on_disk >= first) << *on_disk;
        // Each backup is a whole earlier version, newest first.
        std::uint64_t newer = *on_disk;
        for (std::size_t g = 1; g <= backups; ++g) {
            if (!fs::exists(backup_path(p, g))) continue;
            const auto kept = version_number(read_bytes(backup_path(p, g)));
            ASSERT_TRUE(kept) << "generation " << g << " is no whole version";
            EXPECT_LE(*kept, newer) << "generation " << g;
            newer = *kept;
        }
        if (!temporaries_in(p.parent_path()).empty() || !temporaries_in(backup_folder).empty())
            ++left_behind;

        // The next save clears what the kill left, in both folders. Its version is newer than any
        // the child wrote, so that the versions on disk only ever grow.
        last = first + 500000;
        ASSERT_TRUE(filekeep::save_file(p, numbered_version(last), backups));
        EXPECT_EQ(read_bytes(p), numbered_version(last));
        EXPECT_EQ(names_in(p.parent_path()), std::vector<std::string>{"a.track"});
        EXPECT_EQ(temporaries_in(backup_folder), std::vector<std::string>{});
    }
    // Not a requirement, but tells whether the kills landed inside the writes at all.
    RecordProperty("kills_that_left_a_temporary", left_behind);
}

using LeftTemporaries = TempFolderTest;

TEST_F(LeftTemporaries, OnlyThoseOfTheTargetThatNoWriterHoldsAreRemoved) {
    const fs::path p = dir / "a.track";
    write_bytes(p, "old");
    write_bytes(dir / "kept", "the user's own");
    // A writer of the same file still at work, in this process: it holds its file.
    auto living = filekeep::AtomicWriter::open(p);
    ASSERT_TRUE(living);
    ASSERT_TRUE(living->append("living"));
    const std::vector<std::string> with_living = temporaries_in(dir);
    ASSERT_EQ(with_living.size(), 1u);

    // Left by killed writers: removed.
    const std::vector<std::string> stale{"a.track.Ab3dE9.new", "a.track.000000.new",
                                         "a.track.zZzZzZ.new"};
    for (const std::string& name : stale) write_bytes(dir / name, "half a vers");
    // Named otherwise, of another target, or not a file of this user's that a writer made.
    const std::vector<std::string> others{
        "a.track.new",        "a.track.Ab3dE.new",  "a.track.Ab3dE99.new",  "a.track.Ab-dE9.new",
        "a.track.Ab3dE9.old", "b.track.Ab3dE9.new", "a.track.1.Ab3dE9.new", "xa.track.Ab3dE9.new"};
    for (const std::string& name : others) write_bytes(dir / name, "not ours");
    fs::create_symlink("kept", dir / "a.track.Link00.new");
    fs::create_directory(dir / "a.track.Folder.new");
    // Only root can give a file away; others go without that case.
    write_bytes(dir / "a.track.Others.new", "another user's");
    const bool given_away = ::chown((dir / "a.track.Others.new").c_str(), 4321, 4321) == 0;
    if (!given_away) fs::remove(dir / "a.track.Others.new");

    ASSERT_TRUE(filekeep::save_file(p, "new", 1));
    EXPECT_EQ(read_bytes(p), "new");
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {"a.track", "a.track.Folder.new", "a.track.Link00.new", "kept",
                                     with_living[0]});
    if (given_away) expected.push_back("a.track.Others.new");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(read_bytes(dir / "kept"), "the user's own");

    // The living writer was left alone and finishes its save.
    ASSERT_TRUE(living->commit());
    EXPECT_EQ(read_bytes(p), "living");
}

// ---------------------------------------------------------------------------------------------
// A single file bind-mounted over another: no rename can replace a mount point (EBUSY), so once
// its backup is safe it is written in place; without a backup the save refuses.

using BindMountedFile = TempFolderTest;

TEST_F(BindMountedFile, IsWrittenInPlaceOnceItsBackupIsSafe) {
    const fs::path real = dir / "real.track";
    const fs::path p = dir / "seen.track";
    write_bytes(real, "v0");
    write_bytes(p, "");
    Mount bind = Mount::bind(real, p);
    if (!bind.error.empty()) GTEST_SKIP() << bind.error;

    const auto refused = filekeep::save_file(p, "v1", 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Device or resource busy");
    EXPECT_EQ(read_bytes(real), "v0");

    auto doc = Doc::open(p);
    ASSERT_TRUE(doc);
    doc->set_backup_count(2);
    // Longer, then shorter than what the file held: nothing of the longer one may remain.
    const std::string longer(10000, 'x');
    const std::vector<std::pair<std::string, std::vector<std::string>>> saves{
        {"v1", {"v0", "-"}}, {longer, {"v1", "v0"}}, {"v2", {longer, "v1"}}};
    for (const auto& [content, backups] : saves) {
        doc->set_content({content});
        ASSERT_TRUE(doc->save());
        EXPECT_EQ(read_bytes(real), content);
        EXPECT_EQ(generations(p, 2), backups);
    }
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
}

}  // namespace
