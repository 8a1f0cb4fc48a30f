#include "filekeep/file_io.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>

#include "filekeep/atomic_writer.hpp"
#include "tests/filekeep/temp_folder.hpp"

namespace {

using namespace filekeep::testing;
using filekeep::read_file;
using filekeep::write_atomic;

using WriteAtomic = TempFolderTest;

TEST_F(WriteAtomic, CreatesOrReplacesAndLeavesOnlyTheTarget) {
    const fs::path target = dir / "a.track";
    ASSERT_TRUE(write_atomic(target, "first"));
    EXPECT_EQ(read_bytes(target), "first");
    ASSERT_TRUE(write_atomic(target, "second, longer"));
    EXPECT_EQ(read_bytes(target), "second, longer");
    ASSERT_TRUE(write_atomic(target, ""));
    EXPECT_EQ(read_bytes(target), "");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.track"});
}

TEST_F(WriteAtomic, KeepsThePermissionsOfTheFileItReplaces) {
    const fs::path target = dir / "a.track";
    for (const unsigned mode : {0600u, 0640u, 0754u}) {
        write_bytes(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(write_atomic(target, "new"));
        EXPECT_EQ(mode_of(target), mode);
        EXPECT_EQ(read_bytes(target), "new");
    }
}

TEST_F(WriteAtomic, ReplacesAStaleTemporaryFile) {
    write_bytes(dir / "a.track.new", "left over from a crash, and long");
    ASSERT_TRUE(write_atomic(dir / "a.track", "new"));
    EXPECT_EQ(read_bytes(dir / "a.track"), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.track"});
}

TEST_F(WriteAtomic, FailureLeavesTheTargetAndNoTemporaryFile) {
    // A folder that does not exist: nothing can be created.
    auto missing = write_atomic(dir / "missing" / "a.track", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // A target that is a folder: the rename fails after the temporary file was written.
    fs::create_directory(dir / "b.track");
    write_bytes(dir / "b.track" / "inside", "keep");
    auto over_folder = write_atomic(dir / "b.track", "x");
    ASSERT_FALSE(over_folder);
    EXPECT_FALSE(over_folder.error().message().empty());
    EXPECT_TRUE(fs::is_directory(dir / "b.track"));
    EXPECT_EQ(read_bytes(dir / "b.track" / "inside"), "keep");
    EXPECT_EQ(entries(), std::vector<std::string>{"b.track"});
}

TEST_F(WriteAtomic, AWriteThatFailsHalfwayLeavesTheOldFile) {
    const fs::path target = dir / "a.track";
    write_bytes(target, "old content");
    // Limit the size of files this process may write, so that the write stops part way through.
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = write_atomic(target, "new content that does not fit");
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), std::errc::file_too_large);
    EXPECT_EQ(read_bytes(target), "old content");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.track"});
}

TEST_F(WriteAtomic, PiecesReplaceTheTargetOnlyOnCommit) {
    const fs::path target = dir / "out.wav";
    write_bytes(target, "old");
    {
        auto writer = filekeep::AtomicWriter::open(target);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->append("....body"));
        ASSERT_TRUE(writer->append(", more"));
        ASSERT_TRUE(writer->write_at(0, "head"));
        // Until the commit the target keeps its old bytes.
        EXPECT_EQ(read_bytes(target), "old");
        ASSERT_TRUE(writer->commit());
        EXPECT_FALSE(writer->append("late"));
    }
    EXPECT_EQ(read_bytes(target), "headbody, more");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.wav"});

    // Dropped without a commit: the target as it was and no temporary file.
    {
        auto writer = filekeep::AtomicWriter::open(target);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->append("abandoned"));
        filekeep::AtomicWriter moved = std::move(*writer);
        EXPECT_FALSE(writer->append("moved from"));
    }
    EXPECT_EQ(read_bytes(target), "headbody, more");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.wav"});

    EXPECT_FALSE(filekeep::AtomicWriter::open(dir / "missing" / "out.wav"));
}

TEST_F(WriteAtomic, ReadFileReadsWholeFilesAndReportsTheSystemError) {
    std::string big(300 * 1024, 'x');
    big[12345] = '\0';
    write_bytes(dir / "big", big);
    auto read = read_file(dir / "big");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, big);

    auto missing = read_file(dir / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory");
    auto folder = read_file(dir);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code(), std::errc::is_a_directory);
}

TEST(TemporaryPath, AppendsToTheLastComponent) {
    EXPECT_EQ(filekeep::temporary_path("/a/b.track"), fs::path("/a/b.track.new"));
    EXPECT_EQ(filekeep::temporary_path("b"), fs::path("b.new"));
    EXPECT_EQ(filekeep::temporary_path("/a/b/"), fs::path("/a/b.new"));
}

}  // namespace
