#pragma once
// A fresh folder per test, removed afterwards, for documents that import each other by path.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace track::testing {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tallowhorn-track-XXXXXX").native();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Writes `text` to `relative` inside the folder, creating its parent folders.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view text) {
        const std::filesystem::path path = dir / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return path;
    }

    std::filesystem::path dir;
};

}  // namespace track::testing
