// Saving a file that is not simply the saver's: one with other hard links, another user's, one
// with extended attributes (ACLs, labels), and saves whose system calls fail the way dying disks,
// network file systems and mounts without modes make them fail (injected by the fault library
// under LD_PRELOAD). Each either keeps what the file was (its links, owner, mode, attributes) or
// refuses with one line and leaves the file as it was.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "filekeep/backups.hpp"
#include "filekeep/file_io.hpp"
#include "filekeep/save_file.hpp"
#include "tests/filekeep/temp_folder.hpp"

namespace {

using namespace filekeep::testing;
using filekeep::backup_path;

struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

std::optional<std::string> attribute(const fs::path& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    if (n < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(n));
}

// An access ACL in the kernel's form: the owner rw, user 65534 r, the group r, mask r, others
// nothing.
std::string access_acl() {
    std::string acl;
    const auto put = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // version
    const struct {
        std::uint16_t tag, perm;
        std::uint32_t id;
    } entries[] = {
        {0x01, 6, ~0u}, {0x02, 4, 65534}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return acl;
}

// "<name>.XXXXXX.new" files left in `folder`.
std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : names_in(folder))
        if (name.ends_with(".new")) found.push_back(name);
    return found;
}

using SharedFile = TempFolderTest;

TEST_F(SharedFile, OtherHardLinksSeeTheNewTextOrTheSaveSaysWhy) {
    // With a backup made, the text is written into the file all names share; without one, a
    // write in place could lose the only copy, so the save refuses.
    const struct {
        int links;
        std::size_t backups;
        bool saved;
    } cases[] = {{2, 1, true}, {3, 2, true}, {2, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} links, {} backups", c.links, c.backups));
        const fs::path p = dir / "a.track";
        write_bytes(p, "old");
        std::vector<fs::path> others;
        for (int i = 1; i < c.links; ++i) {
            others.push_back(dir / fmt::format("other{}.track", i));
            fs::create_hard_link(p, others.back());
        }
        const ino_t inode = stat_of(p).st_ino;

        const auto saved = filekeep::save_file(p, "new text", c.backups);
        ASSERT_EQ(saved.has_value(), c.saved);
        const std::string expected = c.saved ? "new text" : "old";
        EXPECT_EQ(read_bytes(p), expected);
        for (const fs::path& other : others) {
            EXPECT_EQ(read_bytes(other), expected) << other;
        }
        EXPECT_EQ(stat_of(p).st_ino, inode);
        EXPECT_EQ(stat_of(p).st_nlink, static_cast<nlink_t>(c.links));
        if (c.saved) {
            EXPECT_EQ(read_bytes(backup_path(p, 1)), "old");
        } else {
            EXPECT_EQ(saved.error().message(),
                      fmt::format("'{}' has {} hard links, which a new file would not keep",
                                  p.string(), c.links));
        }
        EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
        fs::remove_all(dir / "data");
        for (const fs::path& other : others) fs::remove(other);
    }
    // Unchanged text needs no backup to be written over itself.
    const fs::path p = dir / "same.track";
    write_bytes(p, "same");
    fs::create_hard_link(p, dir / "same2.track");
    EXPECT_TRUE(filekeep::save_file(p, "same", 1));
    EXPECT_EQ(read_bytes(dir / "same2.track"), "same");
}

TEST_F(SharedFile, AnotherUsersFileStaysTheirsWithItsMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own files of others";
    const struct {
        uid_t owner;
        gid_t group;
        mode_t mode;
    } cases[] = {{65534, 65534, 0640}, {65534, 0, 0604}, {0, 65534, 0660}, {65534, 65534, 04755}};
    for (const auto& c : cases) {
        for (const std::size_t backups : {0u, 1u}) {
            SCOPED_TRACE(fmt::format("{}:{} {:o}, {} backups", c.owner, c.group, c.mode, backups));
            const fs::path p = dir / "theirs.track";
            write_bytes(p, "theirs");
            ASSERT_EQ(::chown(p.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
            const ino_t inode = stat_of(p).st_ino;

            ASSERT_TRUE(filekeep::save_file(p, "edited by root", backups));
            const struct stat after = stat_of(p);
            EXPECT_EQ(read_bytes(p), "edited by root");
            EXPECT_EQ(after.st_uid, c.owner);
            EXPECT_EQ(after.st_gid, c.group);
            EXPECT_EQ(after.st_mode & 07777, c.mode);
            EXPECT_NE(after.st_ino, inode);  // still replaced whole, by a rename
            fs::remove(p);
            fs::remove_all(dir / "data");
        }
    }
}

TEST_F(SharedFile, ExtendedAttributesAndTheAclAreKept) {
    const fs::path p = dir / "labelled.track";
    write_bytes(p, "old");
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    if (::setxattr(p.c_str(), "user.tallowhorn.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    const std::string acl = access_acl();
    if (::setxattr(p.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    for (const std::size_t backups : {0u, 2u}) {
        SCOPED_TRACE(backups);
        const ino_t inode = stat_of(p).st_ino;
        ASSERT_TRUE(filekeep::save_file(p, fmt::format("new {}", backups), backups));
        EXPECT_EQ(read_bytes(p), fmt::format("new {}", backups));
        EXPECT_NE(stat_of(p).st_ino, inode);
        EXPECT_EQ(attribute(p, "user.tallowhorn.note"), "kept");
        EXPECT_EQ(attribute(p, "system.posix_acl_access"), acl);
        EXPECT_EQ(stat_of(p).st_mode & 07777, 0640u);
    }
}

// ---------------------------------------------------------------------------------------------
// Injected failures: the probe saves once in a process of its own, with the fault library loaded.

struct Fault {
    const char* call;
    std::string match;  // part of the path that fails
    int code;
    const char* on;  // "folder", "file" or null for both
    int skip;        // matching calls that succeed first
};

struct ProbeResult {
    int status = -1;
    std::string line;
};

class InjectedFault : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        folder = dir / "doc";
        fs::create_directory(folder);
        p = folder / "a.track";
    }

    ProbeResult save(const Fault& fault, const std::string& text, std::size_t backups) {
        const fs::path out = dir / "probe.out";
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(fd, 1);
            ::setenv("LD_PRELOAD", FAULT_SHIM, 1);
            // A sanitizer's runtime wants to come first; the library only wraps calls.
            ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
            ::setenv("TALLOWHORN_FAULT_CALL", fault.call, 1);
            ::setenv("TALLOWHORN_FAULT_MATCH", fault.match.c_str(), 1);
            ::setenv("TALLOWHORN_FAULT_ERRNO", std::to_string(fault.code).c_str(), 1);
            ::setenv("TALLOWHORN_FAULT_SKIP", std::to_string(fault.skip).c_str(), 1);
            if (fault.on != nullptr) ::setenv("TALLOWHORN_FAULT_ON", fault.on, 1);
            const std::string count = std::to_string(backups);
            ::execl(SAVE_PROBE, SAVE_PROBE, p.c_str(), text.c_str(), count.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        std::string line = read_bytes(out);
        if (line.ends_with('\n')) line.pop_back();
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, line};
    }

    fs::path folder;
    fs::path p;
};

TEST_F(InjectedFault, AFailedFlushOrCloseFailsTheSaveAndKeepsTheOldFile) {
    const std::string doc_temp = "/doc/a.track.";
    const struct {
        Fault fault;
        std::string on_disk;  // afterwards
    } cases[] = {
        {{"fsync", doc_temp, EIO, nullptr, 0}, "old"},
        {{"close", doc_temp, EIO, nullptr, 0}, "old"},
        {{"fsync", folder.string(), EIO, "folder", 0}, "old"},
        {{"fsync", folder.string(), ENOSPC, "folder", 0}, "old"},
        // The folder flushed before the rename but not after: the new text is in place but may
        // not survive a crash, which the save reports; the backup holds the old text.
        {{"fsync", folder.string(), EIO, "folder", 1}, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {} skip {}", c.fault.call, c.fault.match,
                                 std::strerror(c.fault.code), c.fault.skip));
        write_bytes(p, "old");
        const ProbeResult run = save(c.fault, "new", 1);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.line, std::strerror(c.fault.code));
        EXPECT_EQ(read_bytes(p), c.on_disk);
        EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
        if (c.on_disk == "new") {
            EXPECT_EQ(read_bytes(backup_path(p, 1)), "old");
        }
        fs::remove_all(data);
    }
}

TEST_F(InjectedFault, WhatARenameWouldLoseIsWrittenInPlaceAfterTheBackupOrRefused) {
    // A mount without modes, a bind-mounted file (EBUSY), a file system that takes no attributes.
    const struct {
        Fault fault;
        std::string refusal;  // the line without a backup ({} is the path)
    } cases[] = {
        {{"fchmod", "/doc/a.track.", EPERM, nullptr, 0},
         "could not give the new '{}' the permissions 0644 (Operation not permitted)"},
        {{"fchmod", "/doc/a.track.", ENOTSUP, nullptr, 0},
         "could not give the new '{}' the permissions 0644 (Operation not supported)"},
        {{"rename", "/doc/a.track", EBUSY, nullptr, 0}, "Device or resource busy"},
        {{"fsetxattr", "/doc/a.track.", EPERM, nullptr, 0},
         "could not copy the attribute 'user.tallowhorn.note' of '{}': Operation not permitted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.fault.call, std::strerror(c.fault.code)));
        write_bytes(p, "old");
        ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
        if (std::string(c.fault.call) == "fsetxattr" &&
            ::setxattr(p.c_str(), "user.tallowhorn.note", "kept", 4, 0) != 0)
            GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
        const ino_t inode = stat_of(p).st_ino;

        const ProbeResult refused = save(c.fault, "new", 0);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.line, fmt::format(fmt::runtime(c.refusal), p.string()));
        EXPECT_EQ(read_bytes(p), "old");
        EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});

        const ProbeResult saved = save(c.fault, "new", 1);
        EXPECT_EQ(saved.status, 0) << saved.line;
        EXPECT_EQ(read_bytes(p), "new");
        EXPECT_EQ(read_bytes(backup_path(p, 1)), "old");
        EXPECT_EQ(stat_of(p).st_ino, inode);  // the same file, so nothing of it was lost
        EXPECT_EQ(stat_of(p).st_mode & 07777, 0644u);
        EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
        if (std::string(c.fault.call) == "fsetxattr") {
            EXPECT_EQ(attribute(p, "user.tallowhorn.note"), "kept");
        }
        fs::remove_all(data);
    }
}

TEST_F(InjectedFault, AnOwnerThatCannotBeKeptIsWrittenInPlaceOrRefused) {
    // As a user other than the owner: the new file could only be the saver's.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own files of others";
    const Fault fault{"fchown", "/doc/a.track.", EPERM, nullptr, 0};
    write_bytes(p, "theirs");
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(p.c_str(), 0664), 0);

    const ProbeResult refused = save(fault, "mine", 0);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.line,
              fmt::format("'{}' belongs to another user or group, which a new file of "
                          "this user could not keep (Operation not permitted)",
                          p.string()));
    EXPECT_EQ(read_bytes(p), "theirs");

    const ProbeResult saved = save(fault, "mine", 1);
    EXPECT_EQ(saved.status, 0) << saved.line;
    EXPECT_EQ(read_bytes(p), "mine");
    EXPECT_EQ(stat_of(p).st_uid, 65534u);
    EXPECT_EQ(stat_of(p).st_gid, 65534u);
    EXPECT_EQ(stat_of(p).st_mode & 07777, 0664u);
    EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
}

}  // namespace
