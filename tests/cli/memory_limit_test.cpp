// Documents that ask for more than the machine gives, rendered under an address-space limit of
// 1.5 GB: each must fail with status 1 and one line of message, never die of a signal.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/run_cli.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// One layer 'a' of the given lines in a song of its own, with the standard instruments.
std::string song_with(const std::string& sounds, const std::string& layers) {
    return "@import std:instruments\n\n# Sounds\n\n" + sounds +
           "\n# Songs\n\n## main\n@layer a\n\n# Layers\n\n" + layers;
}

// A chain of `count` layers a, l1, l2, ... each placing the next, the last with one note.
std::string layer_chain(std::size_t count) {
    std::string layers = "## a\nsubtrack l1 0\n\n";
    for (std::size_t i = 1; i < count; ++i)
        layers += i + 1 < count ? fmt::format("## l{}\nsubtrack l{} 0\n\n", i, i + 1)
                                : fmt::format("## l{}\npiano 0 0 1\n\n", i);
    return song_with("", layers);
}

// Layers that each place the next one twice, 40 levels deep: 2^40 notes.
std::string doubling_layers() {
    std::string layers = "## a\nsubtrack l1 0\nsubtrack l1 1\n\n";
    for (int i = 1; i < 40; ++i)
        layers += fmt::format("## l{0}\nsubtrack l{1} 0\nsubtrack l{1} 1\n\n", i, i + 1);
    return song_with("", layers + "## l40\npiano 0 0 1\n");
}

// What a command needs must not grow with the machine it runs on: each test runs the tool as if
// on 1 CPU (taskset), on every CPU of this machine, and on machines of 4 and 15 CPUs (a preloaded
// library that makes the process see that many). Each is a prefix of the command line.
std::vector<std::string> machines() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int first = 0;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        while (first + 1 < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
    const std::string fake = fmt::format("env LD_PRELOAD='{}' FAKE_CPUS=", TALLOWHORN_FAKE_CPUS);
    return {fmt::format("taskset -c {}", first), "", fake + "4", fake + "15"};
}

class RenderUnderMemoryLimit : public track::testing::TempDirTest {
protected:
    struct Result {
        bool exited = false;
        int status = -1;
        std::string err;
    };

    // `tallowhorn-cli render FILE -o OUT` in a shell that first sets `ulimit -v 1500000` (kB);
    // the shell execs the tool, so the wait status is the tool's own. `cpus` runs it on a
    // machine of another size (`machines()`).
    Result render(const fs::path& file, const std::string& more = "",
                  const std::string& cpus = "") {
        const fs::path err = dir / "stderr";
        const std::string command = fmt::format(
            "ulimit -v 1500000 && exec {} '{}' render '{}' -o '{}' --seconds 5 {} 2>'{}' "
            ">/dev/null",
            cpus, TALLOWHORN_CLI, file.string(), (dir / "out.wav").string(), more, err.string());
        const int status = std::system(command.c_str());
        Result result;
        result.exited = status != -1 && WIFEXITED(status);
        result.status = result.exited ? WEXITSTATUS(status) : -1;
        result.err = cli_test::read_file(err);
        return result;
    }

    // A sparse file of `bytes` bytes: big on paper, nothing on disk.
    fs::path sparse(const std::string& name, std::uintmax_t bytes) {
        const fs::path path = write(name, "");
        fs::resize_file(path, bytes);
        return path;
    }
};

TEST_F(RenderUnderMemoryLimit, OversizedDocumentsFailWithOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own reservations do not fit under this limit";
#endif
    // An import chain one level deeper than allowed, each file in its own name.
    for (int i = 1; i <= 100; ++i)
        write(fmt::format("chain{}.track", i),
              i < 100 ? fmt::format("@import chain{}.track\n", i + 1) : "");
    const struct {
        fs::path file;
        std::string message;
    } cases[] = {
        {write("hours.track", song_with("", "## a\npiano 100000000 0 4\n")),
         "layer 'a' would be longer than one hour of audio"},
        {write("repeat.track", song_with("", "## a\npiano 0 0 4 vol-ramp 0.5 repeat 4000000000\n")),
         "line 14: line 1: repeat count 4000000000: at most 10000"},
        {write("ensemble.track", song_with("## choir\n@voice male ensemble 1000000000\n",
                                           "## a\nchoir 0 0 1 \"la\"\n")),
         "line 6: line 1: ensemble of 1000000000 singers: at most 100"},
        {write("sung.track", song_with("## choir\n@voice male ensemble 100\n",
                                       "## a\nchoir 0 0 10000000 \"la\"\n")),
         "the phrase of voice sound 'choir' would be longer than one hour of audio"},
        {write("imports.track", "@import chain1.track\n"),
         fmt::format("in import {}: imports nested more than 64 deep",
                     (dir / "chain65.track").string())},
        {write("nested.track", layer_chain(1000)), "layer 'a' nests sub-layers more than 256 deep"},
        {write("doubling.track", doubling_layers()),
         "layer 'a' would place more than 2000000 notes and placements"},
        {sparse("huge.track", std::uintmax_t{2} << 30),
         fmt::format("import '{}': read error: larger than 64 MiB", (dir / "huge.track").string())},
        {sparse("huge.mid", std::uintmax_t{2} << 30), "larger than 16 MiB"},
    };
    for (const std::string& machine : machines()) {
        for (const auto& c : cases) {
            const Result r = render(c.file, "", machine);
            EXPECT_TRUE(r.exited) << machine << c.file << " died of a signal: " << r.err;
            EXPECT_EQ(r.status, 1) << machine << c.file;
            EXPECT_EQ(r.err, c.message + "\n") << machine << c.file;
        }
    }
}

// Stems of a song of 400 layers: a file and an encoder each, but not a thread each (whose stacks
// alone would pass the limit).
TEST_F(RenderUnderMemoryLimit, StemsOfHundredsOfLayersAreWritten) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own reservations do not fit under this limit";
#endif
    constexpr int layers = 400;
    std::string song = "@import std:instruments\n\n# Songs\n\n## main\n";
    for (int i = 0; i < layers; ++i) song += fmt::format("@layer l{}\n", i);
    song += "\n# Layers\n\n";
    for (int i = 0; i < layers; ++i)
        song += fmt::format("## l{}\npiano {} {} 1\n\n", i, i % 8, i % 12);
    const fs::path file = write("many.track", song);
    for (const std::string& machine : machines()) {
        fs::remove_all(dir / "stems");
        const Result r =
            render(file, fmt::format("--stems '{}'", (dir / "stems").string()), machine);
        ASSERT_TRUE(r.exited) << machine << " died of a signal: " << r.err;
        ASSERT_EQ(r.status, 0) << machine << ": " << r.err;
        std::size_t files = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir / "stems")) {
            ++files;
            // Each as long as the mix: 4 s (the song's 8 beats at 120 bpm) of 32-bit stereo.
            EXPECT_EQ(fs::file_size(entry.path()), fs::file_size(dir / "stems" / "mix.wav"))
                << machine << entry.path();
        }
        EXPECT_EQ(files, layers + 1u) << machine;
    }
}

}  // namespace
