/*
 * Runs the command-line tool on small documents and compares its exit status, standard output and
 * standard error with exact text. Each test writes its input files into a temporary folder, starts
 * the tool through run_cli and inspects the Outcome, and some then look at the files left in the
 * folder. The expectations share one convention: status 0 for success, even with warnings, 1 for
 * input that is refused or not canonical, 2 for a wrong command line. Results go to standard
 * output, while warnings and errors go to standard error, so the two are checked apart. Where a
 * command should match the engine, as for MIDI files and the standard libraries, the expected text
 * comes from calling the engine directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/track/format/source.hpp"
#include "engine/track/midi/song_from_midi.hpp"
#include "tests/cli/run_cli.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"
#include "tests/engine/track/midi/smf_builder.hpp"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

using cli_test::Outcome;
using cli_test::read_file;

// Supplies the temporary folder as `dir` and `write`, which creates a file there and returns its
// path, so a test can pass the result straight to `run`.
class Cli : public track::testing::TempDirTest {
protected:
    // The captured output is kept in `dir` too, as files named stdout and stderr, so a test that
    // lists the folder has to expect those two names. Tests that need standard input or another
    // third argument call run_cli themselves.
    Outcome run(std::vector<std::string> args) { return cli_test::run_cli(dir, std::move(args)); }
};

TEST_F(Cli, HelpVersionAndUsageErrors) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command :
         {"check FILE", "fmt [-w | --check] FILE...", "upgrade FILE", "midi FILE", "--version"})
        EXPECT_THAT(help.out, HasSubstr(command));
    EXPECT_THAT(run({"--version"}).out, StartsWith("tallowhorn-cli "));

    // Each entry breaks one rule of the command line: no command at all, an unknown command, a
    // missing operand, -w together with --check, -w on standard input (which has no file to
    // rewrite), an unknown option, or an operand too many. None of the named files exist, so
    // status 2 rather than 1 shows that the arguments are judged before a file is opened.
    const std::vector<std::vector<std::string>> usage_errors = {{},
                                                                {"play", "a.track"},
                                                                {"check"},
                                                                {"fmt"},
                                                                {"fmt", "-w", "--check", "a"},
                                                                {"fmt", "-w", "-"},
                                                                {"fmt", "-x", "a.track"},
                                                                {"--help", "x"},
                                                                {"midi"},
                                                                {"midi", "a.mid", "b.mid"}};
    for (const auto& args : usage_errors) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, StartsWith("tallowhorn-cli: "));
        // One newline means one line of message: a usage error must not print the whole help text
        // after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
}

TEST_F(Cli, CheckPrintsTheEntrySongAndWarnings) {
    // Layers a and b place each other, so the cycle is reported once for each of them.
    write("parts.track", "# Layers\n## a\nsubtrack b 0\n## b\nsubtrack a 0\n");
    // `@jump-at chorus next` is wrong twice, since main has no marker chorus and there is no song
    // next, and gives two warnings. `@jump main` goes back to the song itself and gives none.
    const fs::path song = write("song.track",
                                "@import parts.track\n"
                                "@import std:drums\n"
                                "# Songs\n"
                                "## main\n"
                                "@layer a\n"
                                "@jump-at chorus next\n"
                                "@jump main\n");
    // These faults leave a document that can still be played, so they are warnings and the status
    // stays 0. The exact comparison below also fixes their order: layers first, then jumps.
    const Outcome r = run({"check", song});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ok: entry song 'main'\n");
    EXPECT_EQ(r.err,
              "warning: layer places itself through subtracks: a\n"
              "warning: layer places itself through subtracks: b\n"
              "warning: jump at a marker the song does not define: main::chorus\n"
              "warning: jump to a song that does not exist: next\n");

    // A song without layers is valid and draws no warning.
    const fs::path clean = write("clean.track", "# Songs\n## only\n");
    const Outcome quiet = run({"check", clean});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "ok: entry song 'only'\n");
    EXPECT_EQ(quiet.err, "");
}

TEST_F(Cli, CheckReportsWhatThePlayerWouldShow) {
    write("inner.track", "# Layers\n## beat\nkick 0 0 1\n@bogus\n");
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"# Sounds\n## kick\nsine 1\n", "line 0: the entry document defines no song"},
        {"@import std:drum\n# Songs\n## a\n",
         "import 'std:drum': read error: unknown std import (enable the 'std-instruments' "
         "feature)"},
        {"@import inner.track\n# Songs\n## a\n",
         "in import " + (dir / "inner.track").string() +
             ": line 4: line 2: unknown layer directive 'bogus'"},
    };
    for (const Case& c : cases) {
        const Outcome r = run({"check", write("doc.track", c.text)});
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message + "\n");
    }
    // The document named on the command line is reported in the same words as an import that
    // cannot be read.
    const Outcome missing = run({"check", dir / "none.track"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "import '" + (dir / "none.track").string() +
                               "': read error: No such file or directory\n");
}

TEST_F(Cli, WhatIsNotARegularFileIsRefusedAtOnceWithOneLine) {
    // A FIFO without a writer blocked every command forever; /dev/zero never ends.
    for (const char* name : {"x.track", "x.mid", "x.wav"})
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    // The layer plays smp, which this text does not define. Only sampling.track below adds the
    // sound, so only there does the render reach the x.wav FIFO.
    const std::string song = "# Songs\n## a\n@layer l\n# Layers\n## l\nsmp 0 0 1\n";
    const fs::path importing = write("importing.track", "@import x.track\n" + song);
    const fs::path sampling =
        write("sampling.track", song + "# Sounds\n## smp\n@sample \"x.wav\"\n");
    const fs::path fifo = dir / "x.track";
    struct Case {
        std::vector<std::string> args;
        // The path that the message must name. It is not always the argument: when sampling.track
        // is rendered, the sample is refused, not the document.
        fs::path refused;
    };
    const Case cases[] = {
        {{"check", fifo}, fifo},
        {{"fmt", fifo}, fifo},
        {{"upgrade", fifo}, fifo},
        {{"check", "/dev/zero"}, "/dev/zero"},
        {{"midi", dir / "x.mid"}, dir / "x.mid"},
        {{"check", dir / "x.mid"}, dir / "x.mid"},
        {{"render", fifo, "-o", dir / "out.wav"}, fifo},
        {{"render", sampling, "-o", dir / "out.wav"}, dir / "x.wav"},
    };
    // An import that cannot be read is skipped, as a missing one is: at once.
    const Outcome imported = cli_test::run_cli(dir, {"check", importing}, 60);
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "ok: entry song 'a'\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome r = cli_test::run_cli(dir, c.args, 60);
        EXPECT_EQ(r.status, 1);
        // Only this part is compared because the text around it may differ between commands; the
        // newline count below still holds the message to one line.
        EXPECT_THAT(r.err, HasSubstr("'" + c.refused.string() + "' is not a regular file"));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

TEST_F(Cli, FmtWritesTheCanonicalLayoutWithoutFollowingImports) {
    // The import names a file that does not parse. Status 0 with an empty standard error therefore
    // shows that fmt keeps the @import line without reading what it points to.
    const fs::path messy = write("messy.track",
                                 "@import broken.track\n"
                                 "# Sounds\n\n\n"
                                 "## kick\n"
                                 "  sine   1  \n"
                                 "@volume 0.50\n"
                                 "# Songs\n"
                                 "## main\n"
                                 "@tempo 120.0\n"
                                 "@layer a\n");
    write("broken.track", "## no heading above\n");
    const Outcome r = run({"fmt", messy});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Songs move ahead of sounds, runs of blank lines and spaces shrink, and numbers lose needless
    // digits: 120.0 becomes 120 and 0.50 becomes 0.5. Layer a is defined nowhere, and fmt does not
    // object.
    EXPECT_EQ(r.out,
              "@import broken.track\n"
              "\n"
              "# Songs\n"
              "\n"
              "## main\n"
              "@tempo 120\n"
              "@layer a\n"
              "\n"
              "# Sounds\n"
              "\n"
              "## kick\n"
              "sine 1\n"
              "@volume 0.5\n");
    // Its own output is a fixed point.
    const Outcome again = run({"fmt", write("formatted.track", r.out)});
    EXPECT_EQ(again.out, r.out);

    // The built-in libraries are given by name, not by path, and must come out exactly as stored.
    // A library edited out of the canonical layout fails here.
    for (const char* library : {"std:drums", "std:chiptune", "std:japanese", "std:orchestral",
                                "std:electronic", "std:instruments"})
        EXPECT_EQ(run({"fmt", library}).out, *track::format::source::std_source(library));

    // The message has no path in front when one file is formatted to standard output; with -w the
    // path is added, as the next test expects.
    const Outcome bad = run({"fmt", dir / "broken.track"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "subheader without an enclosing header\n");
}

// fmt as editors and CI hooks call formatters: --check lists what is not canonical, -w rewrites
// it in place with a backup of the old text, "-" reads standard input; a document that does not
// parse is left as it is and named.
TEST_F(Cli, FmtChecksRewritesAndReadsStandardInput) {
    const std::string messy_text = "# Songs\n## main\n@tempo 120.0\n@layer a\n";
    const std::string canonical = "# Songs\n\n## main\n@tempo 120\n@layer a\n";
    const fs::path messy = write("messy.track", messy_text);
    const fs::path tidy = write("tidy.track", canonical);
    const fs::path broken = write("broken.track", "## no heading above\n");

    // Only the path of the messy file is listed, and one such file is enough for status 1.
    const Outcome checked = run({"fmt", "--check", messy, tidy});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, messy.string() + "\n");
    EXPECT_EQ(run({"fmt", "--check", tidy}).status, 0);

    // Backups go where the document layer keeps them, here under the test's folder.
    const fs::path data = dir / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The tool inherits this process's environment, so the variable has to be set before the run.
    // The broken file makes the status 1, yet messy.track is still rewritten: one failure does not
    // hold back the other files.
    const Outcome written = run({"fmt", "-w", messy, tidy, broken});
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(written.status, 1);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, broken.string() + ": subheader without an enclosing header\n");
    EXPECT_EQ(read_file(messy), canonical);
    EXPECT_EQ(read_file(tidy), canonical);
    EXPECT_EQ(read_file(broken), "## no heading above\n");
    std::vector<std::string> backups;
    // The search is recursive so that the test does not depend on how backups are arranged below
    // the data folder.
    for (const auto& e : fs::recursive_directory_iterator(data))
        if (e.is_regular_file()) backups.push_back(read_file(e.path()));
    // Exactly one backup, holding the old text: tidy.track needed no change and broken.track was
    // not written, so neither leaves one.
    EXPECT_EQ(backups, std::vector<std::string>{messy_text});
    EXPECT_EQ(run({"fmt", "--check", messy}).status, 0);

    // The last argument is the file that the tool reads as its standard input.
    const Outcome piped = cli_test::run_cli(dir, {"fmt", "-"}, 0, write("in.txt", messy_text));
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, canonical);
    const Outcome listed =
        cli_test::run_cli(dir, {"fmt", "--check", "-"}, 0, write("in.txt", messy_text));
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, "<stdin>\n");
}

// Markers and notes at NaN, of either sign, write and sort alike: fmt is a fixed point.
TEST_F(Cli, FmtOfNotANumberIsAFixedPoint) {
    // NaN compares false with every number, itself included, so sorting by a plain less-than has
    // no defined order. Placing NaN markers on both sides of 1 would expose an order that changes
    // from one pass to the next.
    const fs::path song = write("nan.track",
                                "# Songs\n## main\n@layer a\n@marker -nan m1\n@marker 1 m2\n"
                                "@marker nan m3\n# Layers\n## a\npiano -nan 0 1\npiano 2 0 1\n");
    const Outcome once = run({"fmt", song});
    ASSERT_EQ(once.status, 0) << once.err;
    const Outcome twice = run({"fmt", write("again.track", once.out)});
    EXPECT_EQ(twice.out, once.out);
}

// A bend at a note's first tick gives a pitch curve whose first points share x 0; steps such as
// 0.5 to 0.001 to -1 round when the curve is laid over the note. fmt keeps every point and
// every value, its output formats to itself, and both render the same file.
TEST_F(Cli, FmtKeepsNoteCurvesAndItsOwnOutput) {
    const fs::path loose = write("loose.track",
                                 "# Songs\n## main\n@tempo 120.0\n@layer lead\n"
                                 "# Layers\n## lead\n"
                                 "piano 0 -9 1.50 volume 0.790\n"
                                 "  pitch 0 0 linear,0 0 linear, 0 0 ease ,1 0 linear\n"
                                 "piano 2 0 4\n"
                                 "  pitch 0 0.50, 0.5 0.0010, 1 -1 ease\n"
                                 "# Sounds\n## piano\nsine 1\n");
    const Outcome r = run({"fmt", loose});
    EXPECT_EQ(r.status, 0) << r.err;
    // `ease` disappears from the points because it is the default shape, while `linear` has to be
    // written out. The three points at x 0 all remain, since merging them would change the curve.
    EXPECT_EQ(r.out,
              "# Songs\n\n## main\n@tempo 120\n@layer lead\n\n"
              "# Layers\n\n## lead\n"
              "piano 0 -9 1.5 volume 0.79\n"
              "  pitch 0 0 linear, 0 0 linear, 0 0, 1 0 linear\n"
              "piano 2 0 4\n"
              "  pitch 0 0.5, 0.5 0.001, 1 -1\n\n"
              "# Sounds\n\n## piano\nsine 1\n");
    const fs::path formatted = write("formatted.track", r.out);
    EXPECT_EQ(run({"fmt", formatted}).out, r.out);

    ASSERT_EQ(run({"render", loose, "-o", dir / "loose.wav"}).status, 0);
    ASSERT_EQ(run({"render", formatted, "-o", dir / "formatted.wav"}).status, 0);
    const std::string sound = cli_test::read_file(dir / "loose.wav");
    // A plain WAV header takes 44 bytes, so a larger file holds samples. Without this check two
    // empty renders would count as equal.
    EXPECT_GT(sound.size(), 44u);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files on failure.
    EXPECT_TRUE(sound == cli_test::read_file(dir / "formatted.wav"));
}

TEST_F(Cli, UpgradeNamesTheSongAfterTheFile) {
    // The old form keeps tempo and jump at the top of the file and a whole sound on one line. The
    // upgrade gathers them under a song named after the file without its extension, space
    // included, and lists the layer there. A jump to dawn.track becomes a jump to dawn, by the
    // same naming.
    const fs::path old = write("night drive.track",
                               "@import std:drums\n"
                               "@tempo 100\n"
                               "@jump dawn.track\n"
                               "# Sounds\n"
                               "bass: triangle 1, decay 0.3\n"
                               "# Layers\n"
                               "## low\n"
                               "bass 0 -12 4\n");
    const Outcome r = run({"upgrade", old});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "@import std:drums\n"
              "\n"
              "# Songs\n"
              "\n"
              "## night drive\n"
              "@tempo 100\n"
              "@layer low\n"
              "@jump dawn\n"
              "\n"
              "# Layers\n"
              "\n"
              "## low\n"
              "bass 0 -12 4\n"
              "\n"
              "# Sounds\n"
              "\n"
              "## bass\n"
              "triangle 1\n"
              "@decay 0.3\n");

    // The text is current but not canonical, with extra blank lines and 120.0. It must come back
    // byte for byte, as upgrade does not format a document it has no need to change. The notice
    // goes to standard error, which keeps standard output usable as the document.
    const std::string current = "# Songs\n\n\n## main\n@tempo 120.0\n";
    const Outcome unchanged = run({"upgrade", write("current.track", current)});
    EXPECT_EQ(unchanged.status, 0);
    EXPECT_EQ(unchanged.out, current);
    EXPECT_EQ(unchanged.err, "nothing to upgrade\n");

    const Outcome refused = run({"upgrade", write("ancient.track", "# Sound kick\nsine 1\n")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_THAT(refused.err, StartsWith("'# Sound kick' is a pre-0.13 header"));
}

TEST_F(Cli, MidiFilesConvertAsThePlayerConvertsThem) {
    namespace smf = track::midi::testing;
    // With 96 ticks to a beat, the tempo is 500000 microseconds a beat (120 bpm) for the first
    // beat and 400000 (150 bpm) after it. The second note starts at beat 1 and lasts 48 ticks,
    // half a beat: 0.2 s at 150 bpm, which is 0.4 beats at 120, the length expected below. Volumes
    // are squared velocities: (100/127)² is 0.62 and (90/127)² is 0.5022. Pitches count from key
    // 69, so key 40 becomes -29.
    const std::string bytes =
        smf::smf(1, 96,
                 {smf::Track().tempo(0, 500000).tempo(96, 400000), smf::Track()
                                                                       .name(0, "Bass")
                                                                       .program(0, 0, 33)
                                                                       .note(0, 0, 40, 100, 96)
                                                                       .note(0, 0, 43, 90, 48)});
    // The upper-case extension here and .midi further down must both be taken as MIDI.
    const fs::path tune = write("tune.MID", bytes);
    const auto converted = track::midi::song_from_midi(bytes);
    ASSERT_TRUE(converted);
    const std::string warning =
        "warning: tempo changes are followed: 1 change from 120 to 150 bpm\n";

    const Outcome printed = run({"midi", tune});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, converted->document.serialize());
    EXPECT_THAT(printed.out,
                HasSubstr("\n## Bass\n@volume 0.62\nbass 0 -29 1 volume 0.62\n"
                          "bass 1 -26 0.4 volume 0.5022\n"));
    EXPECT_EQ(printed.err, warning);

    const Outcome checked = run({"check", tune});
    EXPECT_EQ(checked.status, 0);
    // The converted song is called song, not tune: unlike upgrade, the conversion does not use the
    // file's name.
    EXPECT_EQ(checked.out, "ok: entry song 'song'\n");
    EXPECT_EQ(checked.err, warning);

    const Outcome rendered = run({"render", write("copy.midi", bytes), "-o", dir / "out.wav"});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_EQ(rendered.err, warning);
    // A beat at 120, then half a beat at 150: 0.7 s of stereo 32-bit frames and the header.
    const auto size = fs::file_size(dir / "out.wav");
    EXPECT_GE(size, 8u * 30870u);
    // 0.5 s and 0.2 s at 44100 Hz make 30870 frames of 8 bytes. The margin of 100 bytes has room
    // for a header but not for a noticeable tail of extra audio.
    EXPECT_LT(size, 8u * 30870u + 100u);

    struct Case {
        std::string file;
        std::string bytes;
        std::string error;
    };
    // The first division has its top bit set, which in a MIDI file means SMPTE time instead of
    // ticks per beat. The last file is plain text, yet it gets a MIDI error even from check, so
    // the extension decides how a file is read.
    const Case failures[] = {
        {"smpte.mid", smf::smf(0, 0xE728, {smf::Track().note(0, 0, 60, 100, 96)}),
         "SMPTE timecode timing is not supported"},
        {"empty.mid", smf::smf(0, 96, {smf::Track().name(0, "x")}), "no notes found"},
        {"text.mid", "just text",
         "could not parse MIDI data: not a MIDI file (it does not start with MThd)"},
    };
    for (const Case& c : failures) {
        const fs::path path = write(c.file, c.bytes);
        // All three commands must give the same bare message, without a path or the name of the
        // command.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"midi", path},
                                                     {"check", path},
                                                     {"render", path, "-o", dir / "never.wav"}}) {
            const Outcome r = run(args);
            EXPECT_EQ(r.status, 1) << c.file << " " << args[0];
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.error + "\n") << args[0];
        }
    }
    const Outcome missing = run({"midi", dir / "missing.mid"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir / "never.wav"));
}

}  // namespace
