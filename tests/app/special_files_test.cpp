// Files that are not regular files, named to the window: a FIFO blocked the window's thread in
// open() and /dev/zero would be read forever. Each is refused at once with one line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "tests/app/offline_app.hpp"
#include "tests/app/test_files.hpp"

namespace app {
namespace {

TEST(SpecialFiles, EveryKindOfEntryRefusesAFifoAndADevice) {
    testing::TempDir dir;
    for (const char* name : {"x.track", "x.mid", "x.wav", "x.flac"})
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    for (const std::filesystem::path& path : {dir / "x.track", dir / "x.mid", dir / "x.wav",
                                              dir / "x.flac", std::filesystem::path("/dev/zero")}) {
        auto made = testing::app_with_offline_output();
        made.app->load(path);
        ASSERT_TRUE(made.app->error) << path;
        // The red line starts with the entry's name, as every load error does.
        EXPECT_EQ(*made.app->error,
                  path.filename().string() + ": '" + path.string() + "' is not a regular file");
        EXPECT_FALSE(made.app->player.is_playing());
    }
}

}  // namespace
}  // namespace app
