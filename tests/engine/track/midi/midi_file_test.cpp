/*
 * Checks read_midi_file at and just past its size limit, and on a path with no file, comparing the
 * exact error texts.
 */
#include "engine/track/midi/midi_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/track/graph/temp_dir.hpp"

namespace {

class MidiFile : public track::testing::TempDirTest {};

TEST_F(MidiFile, ReadsUpToTheBoundAndRefusesAByteMore) {
    const auto bound = track::midi::max_midi_file_bytes;
    for (const std::uint64_t size : {std::uint64_t{0}, bound, bound + 1}) {
        const std::filesystem::path path = write("f.mid", "");
        // resize_file sets the exact length whatever was written before, so the test needs no 16
        // MiB buffer of its own to reach the bound.
        std::filesystem::resize_file(path, size);
        const auto bytes = track::midi::read_midi_file(path);
        if (size <= bound) {
            ASSERT_TRUE(bytes) << size << ": " << bytes.error().message();
            EXPECT_EQ(bytes->size(), size);
        } else {
            ASSERT_FALSE(bytes) << size;
            EXPECT_EQ(bytes.error().message(), "larger than 16 MiB");
        }
    }
    const auto missing = track::midi::read_midi_file(dir / "missing.mid");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory");
}

}  // namespace
