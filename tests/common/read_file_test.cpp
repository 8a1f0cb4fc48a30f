#include "common/read_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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

TEST(SystemError, TextIsTheSystemsForEachCode) {
    EXPECT_EQ(common::system_error_text(ENOENT), "No such file or directory");
    EXPECT_EQ(common::system_error_text(EACCES), "Permission denied");
    EXPECT_EQ(common::system_error_text(EIO), "Input/output error");
    EXPECT_EQ(common::SystemError(EISDIR).message(), "Is a directory");
}

}  // namespace
