#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/run_cli.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

using cli_test::Outcome;
using cli_test::read_file;

template <class T>
T read_at(const std::string& bytes, std::size_t at) {
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The parts of a 32-bit float stereo WAV file the renderer writes.
struct Wav {
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::vector<float> samples;
};

Wav parse_wav(const std::string& bytes) {
    Wav wav;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const auto size = read_at<std::uint32_t>(bytes, at + 4);
        if (id == "fmt ") {
            wav.format = read_at<std::uint16_t>(bytes, at + 8);
            wav.channels = read_at<std::uint16_t>(bytes, at + 10);
            wav.rate = read_at<std::uint32_t>(bytes, at + 12);
            wav.bits = read_at<std::uint16_t>(bytes, at + 22);
        } else if (id == "data") {
            EXPECT_EQ(at + 8 + size, bytes.size());
            wav.samples.resize(size / 4);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, size);
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

// Frequency of the left channel over [first, last) frames from its rising zero crossings.
double measured_frequency(const std::vector<float>& stereo, std::size_t first, std::size_t last) {
    std::vector<double> crossings;
    for (std::size_t f = first + 1; f < last; ++f) {
        const float a = stereo[2 * (f - 1)], b = stereo[2 * f];
        if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(f - 1) + a / (a - b));
    }
    if (crossings.size() < 2) return 0;
    return 44100.0 * static_cast<double>(crossings.size() - 1) /
           (crossings.back() - crossings.front());
}

class RenderCli : public track::testing::TempDirTest {
protected:
    Outcome run(std::vector<std::string> args) {
        args.insert(args.begin(), "render");
        return cli_test::run_cli(dir, std::move(args));
    }
    // Entries of the test folder whose names start with `prefix`: what a write to
    // "<prefix>" may have left.
    std::vector<std::string> starting_with(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().native().starts_with(prefix))
                names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RenderCli, ASingleNoteComesOutAtItsPitchLevelAndLength) {
    const fs::path song = write("song.track",
                                "# Songs\n## first\n@layer quiet\n## tone\n@layer a\n"
                                "# Layers\n## a\nsine 0 0 2\n## quiet\n");
    const Outcome r = run({song.string(), "-o", (dir / "out.wav").string(), "--song", "tone"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress when stderr is no terminal
    const std::string bytes = read_file(dir / "out.wav");
    const Wav wav = parse_wav(bytes);
    EXPECT_EQ(wav.format, 3);  // IEEE float
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.bits, 32);
    // Two beats at 120 bpm; the built-in sine has no release.
    ASSERT_EQ(wav.samples.size(), 2u * 44100);
    EXPECT_NEAR(measured_frequency(wav.samples, 4410, 39690), 440.0, 0.5);
    // Volume 0.4, the voice's half scale, the centre pan's 0.7071.
    float peak = 0;
    for (std::size_t f = 4410; f < 39690; ++f) peak = std::max(peak, std::fabs(wav.samples[2 * f]));
    EXPECT_NEAR(peak, 0.4f * 0.5f * 0.70710677f, 0.002f);
    for (std::size_t f = 0; f < 44100; ++f)
        ASSERT_EQ(wav.samples[2 * f], wav.samples[2 * f + 1]) << f;

    // Identical runs write identical files.
    ASSERT_EQ(run({"-o", (dir / "again.wav").string(), "--song", "tone", song.string()}).status, 0);
    EXPECT_EQ(read_file(dir / "again.wav"), bytes);
}

TEST_F(RenderCli, LoopingLayersPlayOnUntilTheSecondsRunOut) {
    const fs::path song = write("song.track",
                                "@import std:drums\n"
                                "# Songs\n## loops\n@length 8\n@layer beat\n@layer tail\n"
                                "# Layers\n## beat\n@loop 1\nkick 0 -36 0.5\n"
                                "## tail\nhihat 2 0 1\n");
    ASSERT_EQ(run({song.string(), "-o", (dir / "out.wav").string(), "--seconds", "5"}).status, 0);
    const Wav wav = parse_wav(read_file(dir / "out.wav"));
    // A song without jumps whose layer loops goes on past its length, as in the player.
    EXPECT_EQ(wav.samples.size(), 2u * 5 * 44100);
    for (std::size_t beat = 0; beat < 10; ++beat) {
        float peak = 0;
        for (std::size_t f = beat * 22050 + 200; f < beat * 22050 + 2000; ++f)
            peak = std::max(peak, std::fabs(wav.samples[2 * f]));
        EXPECT_GT(peak, 0.1f) << beat;
    }
}

TEST_F(RenderCli, TheProgramFollowsItsJumpsFromTheEntrySongOrFromTheSongNamed) {
    // Two beats of A, then (entered by its jump, twice) two beats of the E above, then the end.
    const fs::path song = write("song.track",
                                "# Songs\n## first\n@layer a\n@jump second\n"
                                "## second\n@layer e\n@jump second if plays < 2\n"
                                "# Layers\n## a\nsine 0 0 2\n## e\nsine 0 7 2\n");
    ASSERT_EQ(run({song.string(), "-o", (dir / "out.wav").string()}).status, 0);
    const Wav wav = parse_wav(read_file(dir / "out.wav"));
    ASSERT_EQ(wav.samples.size(), 2u * 3 * 44100);
    EXPECT_NEAR(measured_frequency(wav.samples, 4410, 39690), 440.0, 0.5);
    EXPECT_NEAR(measured_frequency(wav.samples, 44100 + 4410, 88200 - 4410), 659.26, 0.5);
    EXPECT_NEAR(measured_frequency(wav.samples, 88200 + 4410, 132300 - 4410), 659.26, 0.5);
    // The hand-over leaves no gap: the last frame of one song and the first of the next sound.
    EXPECT_NE(wav.samples[2 * 44099], 0.0f);
    EXPECT_NE(wav.samples[2 * 44101], 0.0f);

    ASSERT_EQ(run({song.string(), "-o", (dir / "second.wav").string(), "--song", "second"}).status,
              0);
    const Wav second = parse_wav(read_file(dir / "second.wav"));
    ASSERT_EQ(second.samples.size(), 2u * 2 * 44100);
    EXPECT_TRUE(
        std::equal(second.samples.begin(), second.samples.end(), wav.samples.begin() + 2 * 44100));
}

TEST_F(RenderCli, ASpeedBoundToAParameterReturnsToOneWithoutLosingOrSteppingTheWave) {
    // Two beats of A at double speed (the first song binds its tempo to p = 2), then four beats
    // of E at speed 1 (the second binds p = 1).
    const fs::path song = write("song.track",
                                "# Songs\n## fast\n@tempo param p\n@param p 2\n@layer a\n"
                                "@jump slow\n"
                                "## slow\n@tempo param p\n@param p 1\n@layer e\n"
                                "# Layers\n## a\nsine 0 0 2\n## e\nsine 0 7 4\n");
    ASSERT_EQ(run({song.string(), "-o", (dir / "out.wav").string()}).status, 0);
    ASSERT_EQ(run({song.string(), "-o", (dir / "slow.wav").string(), "--song", "slow"}).status, 0);
    const std::vector<float> out = parse_wav(read_file(dir / "out.wav")).samples;
    const std::vector<float> slow = parse_wav(read_file(dir / "slow.wav")).samples;
    const std::size_t fast_frames = 44100;
    ASSERT_EQ(slow.size(), 2u * 88200);

    // The speed goes back to 1 at some frame `back` at or after the hand-over; before it the
    // program plays twice as fast. Every frame of both songs plays once, so the length tells
    // where that was: back + (fast + slow - 2 * back).
    const std::size_t frames = out.size() / 2;
    ASSERT_LT(frames, fast_frames + 88200);
    const std::size_t back = fast_frames + 88200 - frames;
    ASSERT_GE(back, fast_frames / 2);
    ASSERT_LT(back, frames);
    EXPECT_NEAR(measured_frequency(out, 2205, fast_frames / 2 - 2205), 880.0, 1.0);
    // From there on the second song's own samples, bit for bit, at the place the double speed
    // had reached in it, to its end.
    const std::size_t reached = 2 * (back - fast_frames / 2);
    ASSERT_EQ(frames - back, slow.size() / 2 - reached);
    for (std::size_t i = 2 * back; i < out.size(); ++i)
        ASSERT_EQ(out[i], slow[i - 2 * back + 2 * reached]) << "frame " << i / 2;
    // Up to there every other frame of the second song, ending on the one before `reached`: a
    // frame lost at the change would look like a later change by the length alone.
    ASSERT_GT(reached, 1000u);
    for (std::size_t f = 1; f < 500; ++f)
        ASSERT_NEAR(out[2 * (back - f)], slow[2 * (reached - 2 * f)], 1e-3) << "frame " << back - f;

    // No step at the change larger than the wave's own anywhere else.
    float largest = 0.0f;
    for (std::size_t f = 1; f < frames; ++f)
        if (f != back) largest = std::max(largest, std::fabs(out[2 * f] - out[2 * f - 2]));
    EXPECT_LE(std::fabs(out[2 * back] - out[2 * back - 2]), largest * 1.05f) << "at " << back;
}

// A program whose tempo a parameter binds plays at that speed to its last frame: as many frames
// as its content over the speed (rounded up), with none missing and no silence after them.
TEST_F(RenderCli, TheEndIsExactAtEverySpeed) {
    // The loudest sample of the last `frames` frames.
    auto tail_level = [](const std::vector<float>& stereo, std::size_t frames) {
        float level = 0.0f;
        for (std::size_t i = stereo.size() - std::min(stereo.size(), 2 * frames); i < stereo.size();
             ++i)
            level = std::max(level, std::fabs(stereo[i]));
        return level;
    };
    for (const int beats : {2, 3}) {
        const double content = 44100.0 * beats / 2;  // at 120 bpm
        std::vector<float> at_one;
        for (const double speed : {1.0, 0.25, 0.5, 0.8, 1.25, 1.5, 2.0, 3.0, 4.0}) {
            const std::string name = fmt::format("s{}-{}", beats, speed);
            const fs::path song =
                write(name + ".track", fmt::format("# Songs\n## s\n@tempo param p\n@param p {}\n"
                                                   "@layer a\n# Layers\n## a\nsine 0 0 {}\n",
                                                   speed, beats));
            const fs::path out = dir / (name + ".wav");
            ASSERT_EQ(run({song.string(), "-o", out.string()}).status, 0) << name;
            const std::vector<float> samples = parse_wav(read_file(out)).samples;
            const auto speed_played = static_cast<double>(static_cast<float>(speed));
            const auto expected =
                static_cast<std::size_t>(std::ceil(content / speed_played - 1e-6));
            EXPECT_EQ(samples.size() / 2, expected) << name;
            if (speed == 1.0) {
                at_one = samples;
                continue;
            }
            // The last 5 ms are the note's last moments at that speed, not silence after them.
            const auto played = static_cast<std::size_t>(std::ceil(220 * speed_played));
            EXPECT_GT(tail_level(samples, 220), 0.5f * tail_level(at_one, played)) << name;
        }
    }
}

TEST_F(RenderCli, FailuresAndUsage) {
    const fs::path song =
        write("song.track", "# Songs\n## s\n@layer a\n# Layers\n## a\nnosuch 0 0 1\n");
    const fs::path good = write("good.track", "# Songs\n## s\n@layer a\n# Layers\n## a\n");
    const fs::path out = dir / "out.wav";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{song.string(), "-o", out.string()}, 1, "unknown sound 'nosuch'\n"},
        {{good.string(), "-o", out.string(), "--song", "other"}, 1, "unknown song 'other'\n"},
        {{(dir / "missing.track").string(), "-o", out.string()}, 1, ""},
        {{good.string(), "-o", (dir / "no" / "such" / "dir.wav").string()}, 1, "could not write"},
        {{good.string()}, 2, "tallowhorn-cli: render needs -o OUT.wav"},
        {{"-o", out.string()}, 2, "tallowhorn-cli: render needs a FILE"},
        {{good.string(), good.string(), "-o", out.string()}, 2, "tallowhorn-cli: render takes"},
        {{good.string(), "-o"}, 2, "tallowhorn-cli: -o needs a value"},
        {{good.string(), "-o", out.string(), "--fast"},
         2,
         "tallowhorn-cli: unknown render option '--fast'"},
        {{good.string(), "-o", out.string(), "--seconds", "0"},
         2,
         "tallowhorn-cli: --seconds needs a positive number, got '0'"},
        {{good.string(), "-o", out.string(), "--seconds"}, 2, "tallowhorn-cli: --seconds needs"},
        // Longer than a WAV file's 32-bit sizes can describe.
        {{good.string(), "-o", out.string(), "--seconds", "12174"},
         2,
         "tallowhorn-cli: --seconds must be at most 12173 (the longest a WAV file can be)"},
        {{good.string(), "-o", (dir / "out.txt").string()},
         2,
         "tallowhorn-cli: render writes .wav, .flac, .ogg, .opus, .mp3; '" +
             (dir / "out.txt").string() +
             "' names none of these (see tallowhorn-cli render --help)"},
        {{good.string(), "-o", (dir / "out").string()}, 2, "tallowhorn-cli: render writes .wav,"},
        {{good.string(), "-o", out.string(), "--stems"},
         2,
         "tallowhorn-cli: --stems needs a value"},
        {{good.string(), "-o", out.string(), "--stems", "a", "--stems", "b"},
         2,
         "tallowhorn-cli: render takes one --stems DIR"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
        EXPECT_THAT(r.err, StartsWith(c.message)) << testing::PrintToString(c.args);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(starting_with("out"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST_F(RenderCli, AWriteThatFailsPartWayLeavesTheOldFile) {
    const fs::path song =
        write("song.track", "# Songs\n## s\n@layer a\n# Layers\n## a\nsine 0 0 8\n");
    const fs::path out = write("out.wav", "old");
    // The tool inherits a file size limit far below the four seconds of audio it writes, with
    // the signal of that limit ignored or (as from a shell's ulimit -f) not.
    for (const auto inherited : {SIG_IGN, SIG_DFL}) {
        const bool ignored = inherited == SIG_IGN;
        rlimit old_limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        const auto old_handler = ::signal(SIGXFSZ, inherited);
        rlimit small = old_limit;
        small.rlim_cur = 100000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const Outcome r = run({song.string(), "-o", out.string()});
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        ::signal(SIGXFSZ, old_handler);

        EXPECT_EQ(r.status, 1) << ignored;
        EXPECT_THAT(r.err, StartsWith("could not write '" + out.string() + "': File too large"))
            << ignored;
        EXPECT_EQ(read_file(out), "old") << ignored;
        EXPECT_EQ(starting_with("out.wav"), std::vector<std::string>{"out.wav"}) << ignored;
    }
}

// Ctrl-C, a hang-up or a kill while a render with stems is under way: the command stops, says
// so, and exits as a shell expects; the old output stays, and neither a temporary file nor the
// stems' folder it made is left.
TEST_F(RenderCli, AnInterruptedRenderLeavesNothingOfItsOwn) {
    std::string song = "# Songs\n## s\n";
    std::string layers = "# Layers\n";
    for (int i = 0; i < 8; ++i) {
        song += fmt::format("@layer l{}\n", i);
        layers += fmt::format("## l{}\nsine 0 {} 2000\n", i, i);
    }
    const fs::path file = write("long.track", song + layers);
    const fs::path out = write("out.wav", "old");
    const fs::path stems = dir / "stems";
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
        const fs::path err = dir / "stderr";
        const pid_t child = ::fork();
        if (child == 0) {
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(e, 2);
            ::execl(TALLOWHORN_CLI, TALLOWHORN_CLI, "render", file.c_str(), "-o", out.c_str(),
                    "--stems", stems.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Under way: every layer's stem has its temporary file.
        for (int wait = 0; wait < 3000; ++wait) {
            std::size_t temporaries = 0;
            if (fs::exists(stems))
                for (const auto& e : fs::directory_iterator(stems))
                    temporaries += e.path().extension() == ".new";
            if (temporaries >= 9) break;
            ::usleep(10000);
        }
        ::usleep(200000);
        ASSERT_EQ(::kill(child, signal), 0);
        int wait_status = 0;
        ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
        ASSERT_TRUE(WIFEXITED(wait_status)) << signal;
        EXPECT_EQ(WEXITSTATUS(wait_status), status) << signal;
        EXPECT_EQ(read_file(err), "interrupted\n") << signal;
        EXPECT_EQ(read_file(out), "old") << signal;
        EXPECT_EQ(starting_with("out.wav"), std::vector<std::string>{"out.wav"}) << signal;
        EXPECT_FALSE(fs::exists(stems)) << signal;
    }
}

TEST_F(RenderCli, TheOutputGoesWhereLinksLeadAndNowhereElse) {
    const fs::path song =
        write("song.track", "# Songs\n## s\n@layer a\n# Layers\n## a\nsine 0 0 1\n");
    const fs::path other = write("other", "someone's file");
    const fs::path kept = write("out.wav.new", "the user's own");
    // Links named as the temporary file once was, to a file of the user's.
    fs::create_symlink("other", dir / "link.wav.new");
    fs::create_symlink("other", dir / "out2.wav.new");
    // A link as the output itself, into another folder.
    const fs::path real = write("real/rendered.wav", "old");
    fs::create_symlink("real/rendered.wav", dir / "link.wav");

    for (const char* name : {"out.wav", "out2.wav", "link.wav"}) {
        const Outcome r = run({song.string(), "-o", (dir / name).string()});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    }
    const std::string wav = read_file(dir / "out.wav");
    EXPECT_EQ(parse_wav(wav).samples.size(), 2u * 22050);
    // Compared without printing: the bytes are a WAV file.
    EXPECT_TRUE(read_file(dir / "out2.wav") == wav);
    EXPECT_FALSE(fs::is_symlink(dir / "out2.wav"));
    EXPECT_TRUE(read_file(real) == wav);
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(fs::read_symlink(dir / "link.wav"), "real/rendered.wav");

    EXPECT_EQ(read_file(other), "someone's file");
    EXPECT_EQ(read_file(kept), "the user's own");
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav.new"));
    EXPECT_TRUE(fs::is_symlink(dir / "out2.wav.new"));
    EXPECT_EQ(starting_with("out"),
              (std::vector<std::string>{"out.wav", "out.wav.new", "out2.wav", "out2.wav.new"}));
    EXPECT_EQ(starting_with("link"), (std::vector<std::string>{"link.wav", "link.wav.new"}));
    std::vector<std::string> in_real;
    for (const auto& e : fs::directory_iterator(dir / "real"))
        in_real.push_back(e.path().filename());
    EXPECT_EQ(in_real, std::vector<std::string>{"rendered.wav"});
}

// A song of `layers` layers, each one silent loop of `beats` beats at 120 bpm.
std::string looping_song(int layers, int beats) {
    std::string text = "# Songs\n## main\n";
    for (int i = 0; i < layers; ++i) text += "@layer loop\n";
    return text + "# Layers\n## loop\n@loop " + std::to_string(beats) + "\n";
}

TEST_F(RenderCli, ASongFarBiggerThanMemoryStreamsWithinIt) {
    // 200 layers of an hour each would be 254 GB of buffers rendered whole; streamed, only the
    // blocks ahead of the output are held.
    const fs::path song = write("huge.track", looping_song(200, 7200));
    const fs::path out = dir / "out.wav";
    const Outcome r = run({song.string(), "-o", out.string(), "--seconds", "0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(parse_wav(read_file(out)).samples.size(), 2 * 22050u);
}

TEST_F(RenderCli, ALongSongRendersUnderAProcessMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own reservations do not fit under these limits";
#endif
    // 16 layers of ten minutes: 3,386,880,000 bytes of buffers if rendered whole, over a limit
    // of 3 GB; streamed, they fit.
    const fs::path song = write("long.track", looping_song(16, 1200));
    const fs::path out = dir / "out.wav";
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit old_limit{};
        ASSERT_EQ(::getrlimit(resource, &old_limit), 0);
        rlimit small = old_limit;
        small.rlim_cur = 3'000'000'000;
        ASSERT_EQ(::setrlimit(resource, &small), 0);
        const Outcome r = run({song.string(), "-o", out.string(), "--seconds", "2"});
        ::setrlimit(resource, &old_limit);
        EXPECT_EQ(r.status, 0) << resource << ": " << r.err;
        EXPECT_TRUE(fs::exists(out)) << resource;
        fs::remove(out);
    }
}

}  // namespace
