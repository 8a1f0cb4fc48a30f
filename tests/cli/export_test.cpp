// render's formats, stems and per-command help, checked on the files as a listener's player reads
// them back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/run_cli.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"
#include "tests/platform/encode/read_audio.hpp"

namespace {

namespace fs = std::filesystem;
using encode_test::channel_rms;
using encode_test::Decoded;
using encode_test::read_audio_file;
using testing::HasSubstr;
using testing::StartsWith;

class ExportCli : public track::testing::TempDirTest {
protected:
    cli_test::Outcome run(std::vector<std::string> args) {
        return cli_test::run_cli(dir, std::move(args));
    }
    std::set<std::string> names_in(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
        return names;
    }
};

// Two beats of a chord at 120 bpm: one second.
constexpr const char* chord =
    "# Songs\n## chord\n@layer low\n@layer high\n"
    "# Layers\n## low\n@pan -0.5\nsine 0 0 2\n## high\n@pan 0.5\nsine 0 7 2\n";

TEST_F(ExportCli, EveryFormatHoldsTheRenderAtItsLengthAndLevel) {
    const fs::path song = write("chord.track", chord);
    ASSERT_EQ(run({"render", song, "-o", dir / "float.wav"}).status, 0);
    const Decoded reference = read_audio_file(dir / "float.wav");
    ASSERT_EQ(reference.frames(), 44100u);
    const struct {
        const char* name;
        int rate;
        double level_tolerance;
    } cases[] = {
        {"out.FLAC", 44100, 1e-5}, {"out.ogg", 44100, 0.03}, {"out.Opus", 48000, 0.03},
        {"out.mp3", 44100, 0.03},  {"out.WAV", 44100, 0.0},
    };
    for (const auto& c : cases) {
        const cli_test::Outcome r = run({"render", song, "-o", dir / c.name});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const Decoded decoded = read_audio_file(dir / c.name);
        ASSERT_EQ(decoded.channels, 2) << c.name;
        EXPECT_EQ(decoded.rate, c.rate) << c.name;
        // No format adds padding that reads back: Opus's pre-skip and MP3's encoder delay are
        // taken off by the decoder, and Opus's length is the render's scaled to 48 kHz.
        EXPECT_EQ(decoded.frames(), static_cast<std::size_t>(c.rate)) << c.name;
        if (decoded.frames() != static_cast<std::size_t>(c.rate)) continue;
        for (int channel = 0; channel < 2; ++channel) {
            const double want = channel_rms(reference.samples, 2, channel, 4410, 39690);
            const double got =
                channel_rms(decoded.samples, 2, channel, c.rate / 10, c.rate - c.rate / 10);
            EXPECT_NEAR(got / want, 1.0, c.level_tolerance) << c.name << " " << channel;
        }
    }
    // FLAC is the float render rounded to 24 bits.
    const Decoded flac = read_audio_file(dir / "out.FLAC");
    ASSERT_EQ(flac.samples.size(), reference.samples.size());
    for (std::size_t i = 0; i < flac.samples.size(); ++i)
        ASSERT_NEAR(flac.samples[i], reference.samples[i], 1.0 / 8388608 + 1e-9) << i;
    EXPECT_TRUE(cli_test::read_file(dir / "out.WAV") == cli_test::read_file(dir / "float.wav"));
}

TEST_F(ExportCli, StemsScaledByTheirVolumesAddUpToTheMixAcrossAJump) {
    // Two beats of `first`, then two of `second`; `a` plays in both songs.
    const fs::path song = write("song.track",
                                "# Songs\n## first\n@layer a\n@layer b\n@jump second\n"
                                "## second\n@layer c\n@layer a\n@layer silent\n"
                                "# Layers\n## a\n@volume 0.5\n@pan -0.4\nsine 0 0 2\n"
                                "## b\n@volume 0.25\nsine 0 4 1\n"
                                "## c\n@volume 0.8\n@pan 0.3\nsine 0 7 2\n## silent\n");
    const cli_test::Outcome r =
        run({"render", song, "-o", dir / "out.wav", "--stems", dir / "stems"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(dir / "stems"),
              (std::set<std::string>{"mix.wav", "first.a.wav", "first.b.wav", "second.c.wav",
                                     "second.a.wav", "second.silent.wav"}));
    const Decoded mix = read_audio_file(dir / "out.wav");
    ASSERT_EQ(mix.frames(), 88200u);
    EXPECT_EQ(read_audio_file(dir / "stems" / "mix.wav").samples, mix.samples);

    const std::map<std::string, float> volumes = {{"first.a", 0.5f},
                                                  {"first.b", 0.25f},
                                                  {"second.c", 0.8f},
                                                  {"second.a", 0.5f},
                                                  {"second.silent", 1.0f}};
    std::vector<double> sum(mix.samples.size(), 0.0);
    for (const auto& [name, volume] : volumes) {
        const Decoded stem = read_audio_file(dir / "stems" / (name + ".wav"));
        ASSERT_EQ(stem.samples.size(), mix.samples.size()) << name;
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += volume * stem.samples[i];
        // Silent where its song does not play, and sounding where it does.
        const bool first = name.starts_with("first");
        const std::size_t own = first ? 0 : 44100, other = first ? 44100 : 0;
        EXPECT_EQ(channel_rms(stem.samples, 2, 0, other, other + 44100), 0.0) << name;
        if (name != "second.silent") {
            EXPECT_GT(channel_rms(stem.samples, 2, 0, own + 1000, own + 10000), 0.01) << name;
        }
    }
    double worst = 0;
    for (std::size_t i = 0; i < sum.size(); ++i)
        worst = std::max(worst, std::fabs(sum[i] - mix.samples[i]));
    EXPECT_LE(worst, 1e-6);
    // Before its volume: the stem of `a` is twice its share of the mix.
    EXPECT_GT(channel_rms(read_audio_file(dir / "stems" / "first.a.wav").samples, 2, 0, 0, 44100),
              0.1);
}

TEST_F(ExportCli, StemNamesStayInTheirFolderAndApart) {
    const fs::path song = write("song.track",
                                "# Songs\n## up/../x\x01y\n@layer a..b\n@layer a..b\n@layer a_b\n"
                                "@layer .hidden\n"
                                "# Layers\n## a..b\nsine 0 0 1\n## a_b\nsine 0 4 1\n"
                                "## .hidden\nsine 0 7 1\n");
    const cli_test::Outcome r =
        run({"render", song, "-o", dir / "out.flac", "--stems", dir / "stems"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(dir / "stems"),
              (std::set<std::string>{"mix.flac", "up____x_y.a__b.flac", "up____x_y.a__b-2.flac",
                                     "up____x_y.a_b.flac", "up____x_y._hidden.flac"}));
    EXPECT_EQ(names_in(dir),
              (std::set<std::string>{"song.track", "out.flac", "stems", "stdout", "stderr"}));
}

TEST_F(ExportCli, AFailedWriteLeavesNeitherTheFileNorTheStems) {
    const fs::path song =
        write("song.track", "# Songs\n## s\n@layer a\n# Layers\n## a\nsine 0 0 8\n");
    // Stems in a folder that cannot be made: a file stands where its parent should be.
    write("plain", "a file");
    const cli_test::Outcome blocked =
        run({"render", song, "-o", dir / "out.wav", "--stems", dir / "plain" / "stems"});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_THAT(blocked.err, StartsWith("could not write '" + (dir / "plain" / "stems").string()));
    EXPECT_FALSE(fs::exists(dir / "out.wav"));

    // A file size limit that the stems pass part way: the folder the render made goes too.
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const cli_test::Outcome r =
        run({"render", song, "-o", dir / "out.flac", "--stems", dir / "stems"});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("File too large"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"song.track", "plain", "stdout", "stderr"}));
}

// A stem that cannot be started half-way through (its name a link that loops) or put in place at
// the end (its name taken by a folder), or an output that cannot be put in place after the stems
// were: one line naming that file, and no file of the render left behind, in a stems folder that
// was there or in one the render made (which goes too).
TEST_F(ExportCli, AFileThatFailsTakesTheWholeRenderWithIt) {
    const fs::path song =
        write("song.track",
              "# Songs\n## main\n@layer l0\n@layer l1\n@layer l2\n"
              "# Layers\n## l0\nsine 0 0 4\n## l1\nsine 0 4 4\n## l2\nsine 0 7 4\n");
    const struct {
        const char* stems;
        const char* blocked;  // made before the render, in the test folder
        bool link_loop;       // a link to itself there, else a folder
        const char* message;
    } cases[] = {
        {"loop", "loop/main.l1.wav", true, "Too many levels of symbolic links"},
        {"folder", "folder/main.l1.wav", false, "Is a directory"},
        {"made", "out-made.wav", false, "Is a directory"},
    };
    write("stdout", "");
    write("stderr", "");
    for (const auto& c : cases) {
        const fs::path stems = dir / c.stems;
        const fs::path blocked = dir / c.blocked;
        if (blocked.parent_path() == stems) fs::create_directory(stems);
        if (c.link_loop)
            fs::create_symlink(blocked, blocked);
        else
            fs::create_directory(blocked);
        const fs::path out = dir / (std::string("out-") + c.stems + ".wav");
        const std::set<std::string> before = names_in(dir);
        const cli_test::Outcome r = run({"render", song, "-o", out, "--stems", stems});
        EXPECT_EQ(r.status, 1) << c.stems;
        EXPECT_EQ(r.err, "could not write '" + blocked.string() + "': " + c.message + "\n")
            << c.stems;
        EXPECT_EQ(names_in(dir), before) << c.stems;
        if (fs::exists(stems)) {
            EXPECT_EQ(names_in(stems), std::set<std::string>{"main.l1.wav"}) << c.stems;
        }
    }
}

TEST_F(ExportCli, EachCommandHasItsOwnHelp) {
    for (const std::string command : {"check", "fmt", "midi", "upgrade", "render"}) {
        for (const std::vector<std::string>& rest :
             {std::vector<std::string>{"--help"}, std::vector<std::string>{"x.track", "-h"}}) {
            std::vector<std::string> args = {command};
            args.insert(args.end(), rest.begin(), rest.end());
            const cli_test::Outcome r = run(args);
            EXPECT_EQ(r.status, 0) << command;
            EXPECT_THAT(r.out, StartsWith("usage: tallowhorn-cli " + command + " ")) << command;
            EXPECT_EQ(r.err, "") << command;
        }
    }
    const cli_test::Outcome render = run({"render", "--help"});
    for (const char* word : {".wav", ".flac", ".ogg", ".opus", ".mp3", "48000 Hz", "--stems DIR"})
        EXPECT_THAT(render.out, HasSubstr(word));
    EXPECT_THAT(run({"check", "--help"}).out, testing::Not(HasSubstr("--stems")));
    EXPECT_THAT(run({"--help"}).out, HasSubstr("render FILE -o OUT [--stems DIR]"));
}

}  // namespace
