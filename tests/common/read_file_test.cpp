/*
 * Checks reading whole files into memory, with and without a size bound, and opening files that
 * must be regular ones. The tests use real files, links, FIFOs, sockets, devices and /proc
 * entries, with their own files kept in the fixture's directory. Failures are judged by error code
 * and by message, since callers get both. The last tests look at the flags of an opened descriptor
 * and at the texts for system error codes.
 */
#include "common/read_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "common/system_error.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"

namespace {

class ReadFile : public track::testing::TempDirTest {};

TEST_F(ReadFile, EveryByteComesBackWhateverTheSize) {
    // The length is given because a string built from the literal alone would end at the NUL. The
    // 6 bytes are a, NUL, b, FF, CR and LF.
    const std::string binary("a\0b\xFF\r\n", 6);  // a NUL, bytes that are no UTF-8, a CRLF
    std::string large(200'000, 'x');              // more than one read's worth
    // Marks that change with their place (244 at 997, 237 at 1994) make a piece that is lost,
    // repeated or swapped between two reads show up in the comparison.
    for (std::size_t i = 0; i < large.size(); i += 997) large[i] = static_cast<char>(i % 251);
    for (const std::string& bytes : {std::string(), binary, large}) {
        const auto read = common::read_file(write("f", bytes));
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(*read, bytes) << bytes.size();
    }
}

TEST_F(ReadFile, FailuresCarryTheSystemErrorAndItsText) {
    write("plain", "x");
    struct Case {
        std::filesystem::path path;
        int code;
        std::string text;
    };
    // No entry at all, a directory in place of a file, and a path that passes through a plain file
    // as if it were a directory.
    const Case cases[] = {
        {dir / "missing", ENOENT, "No such file or directory"},
        {dir, EISDIR, "Is a directory"},
        {dir / "plain" / "below", ENOTDIR, "Not a directory"},
    };
    for (const Case& c : cases) {
        const auto read = common::read_file(c.path);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().code(), c.code) << c.path;
        EXPECT_EQ(read.error().message(), c.text) << c.path;
    }
}

TEST_F(ReadFile, AFileAboveTheBoundFailsWithEfbig) {
    // 0 and 1 bytes either side of the bound, and a file several reads long.
    struct Case {
        std::size_t size;
        std::uint64_t max_bytes;
        bool fits;
    };
    // The bound is inclusive: 10 bytes fit a bound of 10 and 11 do not. A bound of 0 admits only
    // the empty file; it does not mean unlimited.
    const Case cases[] = {{0, 0, true},
                          {1, 0, false},
                          {10, 10, true},
                          {11, 10, false},
                          {200'000, 200'000, true},
                          {200'001, 200'000, false}};
    for (const Case& c : cases) {
        const auto read = common::read_file(write("f", std::string(c.size, 'x')), c.max_bytes);
        EXPECT_EQ(read.has_value(), c.fits) << c.size << " " << c.max_bytes;
        if (!read) {
            EXPECT_EQ(read.error().code(), EFBIG) << c.size;
        }
    }
}

TEST_F(ReadFile, AFileWithoutASizeIsCutAtTheBound) {
    // The system's own files tell no size (0), so only the reading loop can stop them.
    const std::filesystem::path status = "/proc/self/status";
    const auto whole = common::read_file(status);
    ASSERT_TRUE(whole) << whole.error().message();
    // More than 100 bytes make sure that the bound of 10 is exceeded, and that size() - 1 below
    // cannot wrap around.
    ASSERT_GT(whole->size(), 100u);
    // Going over the bound is an error even when a single byte is too many; the caller does not
    // get a shortened text.
    for (const std::uint64_t bound : {std::uint64_t{0}, std::uint64_t{10}, whole->size() - 1}) {
        const auto read = common::read_file(status, bound);
        ASSERT_FALSE(read) << bound;
        EXPECT_EQ(read.error().code(), EFBIG) << bound;
    }
}

// A socket bound at `path`, closed when the value goes.
class Socket {
public:
    // Binding is what creates the socket's entry in the file system, and that entry is all the
    // test needs; nothing listens or connects. A constructor cannot return the outcome, so it is
    // kept for bound().
    explicit Socket(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most one byte less than the array holds leaves the zero from the initialiser
        // as the terminator.
        path.native().copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // Closes the descriptor only; the entry that bind made in the directory stays.
    ~Socket() { ::close(fd_); }
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

TEST_F(ReadFile, WhatIsNotARegularFileIsRefusedAtOnceWithOneLine) {
    // A FIFO without a writer would block the open, and one with a reader's end held open the
    // read; /dev/zero never ends; a link to a FIFO is followed and refused alike.
    const std::filesystem::path fifo = dir / "x.track";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir / "link.track");
    const Socket socket(dir / "socket.track");
    ASSERT_TRUE(socket.bound());
    for (const std::filesystem::path& path :
         {fifo, dir / "link.track", dir / "socket.track", std::filesystem::path("/dev/zero"),
          std::filesystem::path("/dev/null")}) {
        // If /dev/zero were read at all, the bound of 1000 would end it with another error. The
        // message expected below therefore shows that the kind of file is checked first.
        const auto read = common::read_file(path, 1000);
        ASSERT_FALSE(read) << path;
        // The path is named as it was given: for the link, the link's own name and not that of the
        // FIFO it leads to.
        EXPECT_EQ(read.error().message(), "'" + path.string() + "' is not a regular file");
        EXPECT_TRUE(common::is_not_regular_file(read.error())) << path;
        const auto opened = common::open_regular_file(path);
        ASSERT_FALSE(opened) << path;
        EXPECT_EQ(opened.error().message(), read.error().message());
    }
    // Other failures are not taken for a refusal, the one that shares its code included.
    for (const int code : {ENOENT, EISDIR, common::not_regular_file_code})
        EXPECT_FALSE(common::is_not_regular_file(common::SystemError(code))) << code;
}

TEST_F(ReadFile, ARegularFileOpensForBlockingReads) {
    const auto opened = common::open_regular_file(write("f", "abc"));
    ASSERT_TRUE(opened) << opened.error().message();
    const int flags = ::fcntl(*opened, F_GETFL);
    // A descriptor left in non-blocking mode could make later reads fail with EAGAIN, so the flag
    // must not be set on what the caller gets.
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    // Close-on-exec keeps the descriptor from being inherited by a program that this process
    // starts.
    EXPECT_NE(::fcntl(*opened, F_GETFD) & FD_CLOEXEC, 0);
    char bytes[4] = {};
    // Four bytes are asked for and three arrive: reading starts at the first byte and stops at the
    // end of the file.
    EXPECT_EQ(::read(*opened, bytes, sizeof bytes), 3);
    ::close(*opened);
}

// The expected texts are the English ones of the Linux C library; another library may word them
// differently, EIO above all.
TEST(SystemError, TextIsTheSystemsForEachCode) {
    EXPECT_EQ(common::system_error_text(ENOENT), "No such file or directory");
    EXPECT_EQ(common::system_error_text(EACCES), "Permission denied");
    EXPECT_EQ(common::system_error_text(EIO), "Input/output error");
    EXPECT_EQ(common::SystemError(EISDIR).message(), "Is a directory");
}

}  // namespace
