#include "filekeep/file_io.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/text.hpp"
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

TEST_F(WriteAtomic, ANewFileGetsTheModeTheUmaskAllows) {
    const struct {
        mode_t umask;
        unsigned mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}, {0, 0666}};
    for (const auto& c : cases) {
        const fs::path target = dir / fmt::format("new-{:03o}", c.umask);
        const Umask mask(c.umask);
        ASSERT_TRUE(write_atomic(target, "x"));
        EXPECT_EQ(mode_of(target), c.mode) << std::oct << c.umask;
    }
}

// "<name>.XXXXXX.new": the name the writer gives its temporary files.
bool is_temporary_of(const std::string& entry, const std::string& name) {
    return entry.size() == name.size() + 11 && entry.starts_with(name + ".") &&
           entry.ends_with(".new");
}

TEST_F(WriteAtomic, TheTemporaryFileIsOwnerOnlyAndOfItsWritersAlone) {
    const fs::path target = dir / "out.wav";
    write_bytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    const Umask mask(0);  // the temporary file is private whatever the umask

    // Two writers of one path at once, as two handles saving the same file would be.
    auto first = filekeep::AtomicWriter::open(target);
    auto second = filekeep::AtomicWriter::open(target);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    ASSERT_TRUE(first->append("one"));
    ASSERT_TRUE(second->append("two, longer"));
    const std::vector<std::string> names = entries();
    ASSERT_EQ(names.size(), 3u) << testing::PrintToString(names);
    EXPECT_EQ(names[0], "out.wav");
    for (const std::string& temp : {names[1], names[2]}) {
        EXPECT_TRUE(is_temporary_of(temp, "out.wav")) << temp;
        EXPECT_EQ(mode_of(dir / temp), 0600u) << temp;
    }
    std::vector<std::string> contents{read_bytes(dir / names[1]), read_bytes(dir / names[2])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"one", "two, longer"}));
    EXPECT_EQ(read_bytes(target), "old");

    // Each commit puts its own bytes in place, with the permissions of the file it replaces.
    ASSERT_TRUE(second->commit());
    EXPECT_EQ(read_bytes(target), "two, longer");
    EXPECT_EQ(mode_of(target), 0664u);
    ASSERT_TRUE(first->commit());
    EXPECT_EQ(read_bytes(target), "one");
    EXPECT_EQ(mode_of(target), 0664u);
    EXPECT_EQ(entries(), std::vector<std::string>{"out.wav"});
}

TEST_F(WriteAtomic, LeavesWhatOthersNamedLikeATemporaryFileAlone) {
    // The user's own file of the name the temporary file once had, and a link of such a name to
    // a file of the user's.
    write_bytes(dir / "a.track.new", "the user's own");
    write_bytes(dir / "other", "keep me");
    fs::create_symlink("other", dir / "b.track.new");
    ASSERT_TRUE(write_atomic(dir / "a.track", "new a"));
    {
        auto writer = filekeep::AtomicWriter::open(dir / "b.track");
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->append("new b"));
        ASSERT_TRUE(writer->commit());
    }
    EXPECT_EQ(read_bytes(dir / "a.track"), "new a");
    EXPECT_EQ(read_bytes(dir / "b.track"), "new b");
    EXPECT_FALSE(fs::is_symlink(dir / "b.track"));
    EXPECT_EQ(read_bytes(dir / "a.track.new"), "the user's own");
    EXPECT_EQ(read_bytes(dir / "other"), "keep me");
    EXPECT_TRUE(fs::is_symlink(dir / "b.track.new"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.track", "a.track.new", "b.track",
                                                   "b.track.new", "other"}));
}

// Every entry under `folder`, links not followed, as paths relative to it.
std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder));
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(WriteAtomic, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
    struct Link {
        std::string at, to;  // at is relative to the test folder
    };
    struct Case {
        const char* what;
        std::vector<Link> links;  // the first is the one written through
        std::string file;         // where the bytes land, relative to the test folder
        bool exists;
    };
    const std::string absolute = (dir / "real" / "f2").string();
    const Case cases[] = {
        {"relative link beside its file", {{"l1", "f1"}}, "f1", true},
        {"absolute link into another folder", {{"l2", absolute}}, "real/f2", true},
        {"chain of links across folders",
         {{"l3", "real/m3"}, {"real/m3", "deep/f3"}},
         "real/deep/f3",
         true},
        {"link up and out of its folder", {{"real/deep/l4", "../../f4"}}, "f4", true},
        {"link to a file not there yet", {{"l5", "real/f5"}}, "real/f5", false},
    };
    fs::create_directories(dir / "real" / "deep");
    const Umask mask(022);
    for (const Case& c : cases) {
        const fs::path file = dir / c.file;
        if (c.exists) {
            write_bytes(file, "old");
            ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        }
        for (const Link& link : c.links) fs::create_symlink(link.to, dir / link.at);
        const std::vector<std::string> before = tree_of(dir);

        auto writer = filekeep::AtomicWriter::open(dir / c.links[0].at);
        ASSERT_TRUE(writer) << c.what << ": " << writer.error().message();
        ASSERT_TRUE(writer->append("new"));
        // The temporary file sits beside the file it will replace, so that the rename stays
        // within one folder.
        std::size_t temporaries = 0;
        for (const std::string& name : names_in(file.parent_path()))
            temporaries += is_temporary_of(name, file.filename());
        EXPECT_EQ(temporaries, 1u) << c.what;
        ASSERT_TRUE(writer->commit()) << c.what;

        EXPECT_EQ(read_bytes(file), "new") << c.what;
        EXPECT_FALSE(fs::is_symlink(file)) << c.what;
        EXPECT_EQ(mode_of(file), c.exists ? 0640u : 0644u) << c.what;
        for (const Link& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir / link.at)) << c.what << ": " << link.at;
            EXPECT_EQ(fs::read_symlink(dir / link.at), link.to) << c.what << ": " << link.at;
        }
        ASSERT_TRUE(write_atomic(dir / c.links[0].at, "again")) << c.what;
        EXPECT_EQ(read_bytes(file), "again") << c.what;
        // Nothing was added or left behind but the file the link leads to.
        std::vector<std::string> expected = before;
        if (!c.exists) {
            expected.push_back(c.file);
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(tree_of(dir), expected) << c.what;
    }
}

TEST_F(WriteAtomic, LinksInALoopAreAnErrorAndNothingIsCreated) {
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    fs::create_symlink("self", dir / "self");
    for (const char* name : {"a", "b", "self"}) {
        auto result = write_atomic(dir / name, "x");
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().code(), std::errc::too_many_symbolic_link_levels) << name;
        EXPECT_FALSE(filekeep::AtomicWriter::open(dir / name)) << name;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "self"}));
    EXPECT_TRUE(fs::is_symlink(dir / "a"));
    EXPECT_EQ(fs::read_symlink(dir / "self"), "self");
}

TEST_F(WriteAtomic, NamesUpToTheLongestAFolderTakes) {
    const std::string ascii(255, 'n');
    // 255 bytes whose shortening for the temporary name would cut a two-byte character in half.
    std::string accented = "a";
    for (int i = 0; i < 127; ++i) accented += "\u00E9";
    for (const std::string& name :
         {ascii, accented, std::string(244, 'm'), std::string(245, 'k')}) {
        ASSERT_TRUE(write_atomic(dir / name, "long")) << name.size();
        EXPECT_EQ(read_bytes(dir / name), "long") << name.size();
        auto writer = filekeep::AtomicWriter::open(dir / name);
        ASSERT_TRUE(writer) << name.size();
        for (const std::string& entry : entries())
            EXPECT_TRUE(common::is_valid_utf8(entry)) << entry;
    }
    EXPECT_EQ(entries().size(), 4u);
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

    // A path that names a folder, existing or not, is never made a file.
    for (const fs::path& folder :
         {dir / "c.track" / "", dir / "b.track" / "", dir / ".", dir / ".."}) {
        auto named_folder = write_atomic(folder, "x");
        ASSERT_FALSE(named_folder) << folder;
        EXPECT_EQ(named_folder.error().code(), std::errc::is_a_directory) << folder;
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"b.track"});
    EXPECT_EQ(names_in(dir / "b.track"), std::vector<std::string>{"inside"});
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
        // Until the commit the target keeps its old bytes, flushed or not; once flushed the
        // writing is over.
        EXPECT_EQ(read_bytes(target), "old");
        ASSERT_TRUE(writer->sync());
        EXPECT_EQ(read_bytes(target), "old");
        EXPECT_FALSE(writer->append("after the flush"));
        EXPECT_FALSE(writer->write_at(0, "H"));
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

}  // namespace
