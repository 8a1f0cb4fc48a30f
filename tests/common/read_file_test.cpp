#include "common/read_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "common/system_error.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"

namespace {

class ReadFile : public track::testing::TempDirTest {};

TEST_F(ReadFile, EveryByteComesBackWhateverTheSize) {
    const std::string binary("a\0b\xFF\r\n", 6);  // a NUL, bytes that are no UTF-8, a CRLF
    std::string large(200'000, 'x');              // more than one read's worth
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

TEST_F(ReadFile, AStreamWithoutASizeIsCutAtTheBound) {
    // A pipe tells no size, so only the reading loop can stop it.
    const std::filesystem::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::size_t size : {std::size_t{100'000}, std::size_t{100'001}}) {
        std::thread writer([&] {
            std::ofstream out(fifo, std::ios::binary);
            out << std::string(size, 'y');
        });
        const auto read = common::read_file(fifo, 100'000);
        writer.join();
        EXPECT_EQ(read.has_value(), size == 100'000) << size;
        if (read) {
            EXPECT_EQ(read->size(), size);
        } else {
            EXPECT_EQ(read.error().code(), EFBIG);
        }
    }
}

TEST(SystemError, TextIsTheSystemsForEachCode) {
    EXPECT_EQ(common::system_error_text(ENOENT), "No such file or directory");
    EXPECT_EQ(common::system_error_text(EACCES), "Permission denied");
    EXPECT_EQ(common::system_error_text(EIO), "Input/output error");
    EXPECT_EQ(common::SystemError(EISDIR).message(), "Is a directory");
}

}  // namespace
