// The built player on a desktop of its own: a private session bus and a virtual display (see
// in_session.sh), driven through the media controls as a desktop drives it, with playerctl and,
// where playerctl has no command, gdbus. Audio goes to SDL's dummy driver, at real-time pace.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/test_files.hpp"

namespace {

using namespace std::chrono_literals;
using app::testing::TempDir;
using ::testing::HasSubstr;

// Its last part is the name playerctl knows the player by, so it has to agree with the `--player`
// option in ctl().
constexpr const char* bus_name = "org.mpris.MediaPlayer2.tallowhorn";

// A file that cannot be opened reads as empty, so callers may poll for output before the child has
// created its file.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string dirs = path;
    for (std::size_t start = 0; start <= dirs.size();) {
        // Without a further colon, find gives npos and min turns it into the length. For
        // "/bin:/usr/bin" (13 characters) the parts are 0 to 4 and 5 to 13; start then becomes 14
        // and the loop ends.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (::access((dirs.substr(start, end - start) + "/" + tool).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A child process started without a shell; output into files. Killed when dropped.
class Child {
public:
    Child(std::vector<std::string> args, const std::filesystem::path& out,
          const std::filesystem::path& err,
          std::vector<std::pair<std::string, std::string>> env = {},
          std::vector<std::string> unset = {}) {
        // From here on there are two processes. The changes to environment and descriptors happen
        // in the child alone, so the test's own stay as they are.
        pid_ = ::fork();
        if (pid_ == 0) {
            // Set first, unset second: a name given in both lists ends up unset, which the test
            // without a session bus relies on.
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            for (const std::string& name : unset) ::unsetenv(name.c_str());
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
            ::dup2(e, 2);
            // execvp wants writable pointers ended by a null one. They point into `args`, which
            // lives until the new program replaces this one. Should that fail, _exit leaves with
            // 127 and skips the exit handlers and buffered output copied from the parent.
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // Only a child that has not been reaped is killed, since a reaped one's number may already
    // belong to another process. The test for a positive pid covers a failed fork: kill with -1
    // would signal every process it may reach. Waiting afterwards keeps a zombie from staying
    // behind.
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Two copies would both kill and reap the same process.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Asking also reaps: waitpid reports an ended child only once, so the status is kept at that
    // moment and later calls answer from it.
    bool running() {
        if (status_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return !status_;
    }
    // The exit status once the child has ended within `timeout`; -1 for a signal or a timeout.
    int wait_exit(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        // running() is asked before the clock, so a child that has ended is noticed even with no
        // time left.
        while (running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        if (!status_) return -1;
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }
    // Call this only while the child has not been reaped; afterwards the number may be another
    // process's.
    void signal(int number) { ::kill(pid_, number); }

private:
    pid_t pid_ = -1;
    // The raw wait status, empty until running() has seen the end of the child. The destructor and
    // wait_exit() both decide by it.
    std::optional<int> status_;
};

// Runs a tool to its end; its standard output without the final line break.
std::string run(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
    // Every run in a scratch directory writes the same two files, so one run has to end before the
    // next begins.
    Child child(args, scratch / "tool.out", scratch / "tool.err");
    // A failure or a timeout comes back as text starting with "(failed: ". It matches no wanted
    // value, so polling callers simply try again.
    if (child.wait_exit(10s) != 0) return "(failed: " + read_file(scratch / "tool.err") + ")";
    std::string out = read_file(scratch / "tool.out");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The condition is tried before the deadline is looked at, so it runs at least once. The timeout
// does not interrupt it: a condition that starts a slow tool can go past the limit by that tool's
// own time.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(30ms);
    }
    return true;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// What the player is started with besides `more`: SDL's dummy audio output. In the sanitizer
// build the whole program's leak check is left out: the system's libraries it loads leave
// allocations behind at exit that the check reports without a usable stack (it does so without
// the media controls too). Leaks of the player's own code are checked in-process by its unit
// tests; memory errors and undefined behaviour are still caught here.
Environment player_environment(Environment more) {
    more.emplace_back("SDL_AUDIODRIVER", "dummy");
    // The option is added to the caller's settings rather than replacing them. Without
    // ASAN_OPTIONS in the environment nothing is added.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        more.emplace_back("ASAN_OPTIONS", std::string(asan) + ":detect_leaks=0");
    return more;
}

// One song of eight seconds (sixteen beats at 120 per minute), titled in its Meta block.
const std::string titled_track = R"(# Meta

@title Horn Call
@author Someone Else

# Songs

## main

@layer la

# Layers

## la

tone 0 0 16

# Sounds

## tone

sine 1
@volume 0.2
)";

// Files shared by the tests: a.wav (40 s), b.track (8 s, titled), c.wav (20 s).
class Session : public ::testing::Test {
protected:
    // Made once for the whole suite, since the tests only read these files. The lengths matter: 40
    // s leave room in a.wav for the jumps to 30, 20 and 12 s, and the position and length checks
    // count on them.
    static void SetUpTestSuite() {
        files_ = new TempDir;
        app::testing::write_wav(*files_ / "a.wav", 40);
        files_->write("b.track", titled_track);
        app::testing::write_wav(*files_ / "c.wav", 20);
    }
    static void TearDownTestSuite() {
        delete files_;
        files_ = nullptr;
    }

    // A skip here keeps the test body from running, but TearDown still runs, which is why it has
    // to cope with a player that was not started.
    void SetUp() override {
        if (std::getenv("TALLOWHORN_PRIVATE_SESSION") == nullptr)
            GTEST_SKIP() << "needs a private session bus and display: run it through "
                            "tests/desktop/in_session.sh (ctest does)";
        for (const char* tool : {"playerctl", "gdbus"})
            if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    }

    void TearDown() override {
        monitor_.reset();
        // A test may have ended the player itself, as the one for Quit does; then there is nothing
        // left to stop. Otherwise SIGTERM has to lead to an orderly exit with status 0 within 10
        // s, which makes every test that starts a player check its shutdown too.
        if (app_ && app_->running()) {
            app_->signal(SIGTERM);
            EXPECT_EQ(app_->wait_exit(10s), 0) << "the player did not end cleanly";
        }
    }

    // Starts the player on the three files and waits until it is on the bus, playing a.wav.
    void start() {
        // The order of the files is the playlist order that the tests for next and previous walk
        // through.
        app_.emplace(
            std::vector<std::string>{TALLOWHORN_APP, (*files_ / "a.wav").string(),
                                     (*files_ / "b.track").string(), (*files_ / "c.wav").string()},
            scratch_ / "app.out", scratch_ / "app.err",
            player_environment({{"NO_AT_BRIDGE", "1"}}));
        // Until the player is on the bus, playerctl fails and its failure text differs from
        // "Playing", so this one condition waits for both the start and the playback.
        ASSERT_TRUE(wait_until([&] { return ctl({"status"}) == "Playing"; }, 20s))
            << "the player did not come up playing: " << read_file(scratch_ / "app.err");
        ASSERT_EQ(ctl({"metadata", "xesam:title"}), "a.wav");
    }

    // Records the player's signals from now on.
    void monitor() {
        monitor_.emplace(
            std::vector<std::string>{"gdbus", "monitor", "--session", "--dest", bus_name,
                                     "--object-path", "/org/mpris/MediaPlayer2"},
            scratch_ / "monitor.out", scratch_ / "monitor.err");
        // gdbus prints this line once it has found the owner of the name. Going on earlier could
        // lose the signals of a test's first steps.
        ASSERT_TRUE(wait_until([&] {
            return read_file(scratch_ / "monitor.out").find("is owned by") != std::string::npos;
        }));
    }
    // Gives the whole record since monitor() was called. It is not emptied between steps, so a
    // text found in it may stem from any earlier step.
    std::string signals() { return read_file(scratch_ / "monitor.out"); }

    std::string ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"playerctl", "--player=tallowhorn"});
        return run(args, scratch_.path());
    }
    // Reads again for up to 5 s, because a command may return before its effect can be seen on the
    // bus.
    bool ctl_reads(const std::vector<std::string>& args, const std::string& wanted) {
        return wait_until([&] { return ctl(args) == wanted; });
    }
    // An empty or failed reply becomes -1, which lies outside every range the tests accept;
    // std::stod would throw on such text.
    double position() {
        const std::string text = ctl({"position"});
        return text.empty() || text[0] == '(' ? -1.0 : std::stod(text);
    }
    bool position_near(double seconds) {
        // The position runs on while the test looks, and is read from the output a little late.
        return wait_until([&] {
            // The window is wider above than below because playback goes on: for 20 s it runs from
            // 19.75 to 21.5.
            const double at = position();
            return at >= seconds - 0.25 && at <= seconds + 1.5;
        });
    }

    // Arguments and replies are in gdbus's text form. A property value is wrapped as a variant,
    // such as "<2.0>"; the reply is a tuple, "()" when it is empty and "(<2.0>,)" for a property.
    std::string gdbus(const std::string& interface_method, std::vector<std::string> args) {
        std::vector<std::string> all = {"gdbus",
                                        "call",
                                        "--session",
                                        "--dest",
                                        bus_name,
                                        "--object-path",
                                        "/org/mpris/MediaPlayer2",
                                        "--method",
                                        interface_method};
        all.insert(all.end(), args.begin(), args.end());
        return run(all, scratch_.path());
    }
    // Reads the Player interface only; properties of the root interface, such as Identity, are
    // asked for through gdbus() directly.
    std::string get(const std::string& property) {
        return gdbus("org.freedesktop.DBus.Properties.Get",
                     {"org.mpris.MediaPlayer2.Player", property});
    }
    std::string set(const std::string& property, const std::string& value) {
        return gdbus("org.freedesktop.DBus.Properties.Set",
                     {"org.mpris.MediaPlayer2.Player", property, value});
    }
    bool get_reads(const std::string& property, const std::string& wanted) {
        return wait_until([&] { return get(property) == wanted; });
    }

    // Declared before the children and therefore destroyed after them: both are gone before the
    // directory that holds their output files.
    TempDir scratch_;
    std::optional<Child> app_;
    std::optional<Child> monitor_;
    static TempDir* files_;
};

TempDir* Session::files_ = nullptr;

TEST_F(Session, ThePlayerIsListedAndDescribesWhatPlays) {
    start();
    EXPECT_THAT(run({"playerctl", "--list-all"}, scratch_.path()), HasSubstr("tallowhorn"));
    EXPECT_EQ(gdbus("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2", "Identity"}),
              "(<'Tallowhorn'>,)");
    EXPECT_EQ(
        gdbus("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2", "DesktopEntry"}),
        "(<'tallowhorn'>,)");
    // Microseconds, as MPRIS counts time: the 40 s of a.wav.
    EXPECT_EQ(ctl({"metadata", "mpris:length"}), "40000000");
    EXPECT_EQ(ctl({"metadata", "xesam:url"}), "file://" + (*files_ / "a.wav").string());
    // The number counts starts and does not name the file: after stop and play, the next test
    // finds 2 for the same a.wav.
    EXPECT_EQ(ctl({"metadata", "mpris:trackid"}), "'/org/tallowhorn/track/1'");
    for (const char* can :
         {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious", "CanControl"})
        EXPECT_EQ(get(can), "(<true>,)") << can;
    EXPECT_EQ(get("MinimumRate"), "(<0.25>,)");
    EXPECT_EQ(get("MaximumRate"), "(<4.0>,)");
}

TEST_F(Session, PlayPauseStopAndPlayDriveTheTransport) {
    start();
    monitor();
    // Each status is awaited before the next command, since the effect of play-pause depends on
    // the state it meets. The second pause shows that pause is not a toggle.
    const std::pair<const char*, const char*> steps[] = {
        {"play-pause", "Paused"}, {"play-pause", "Playing"}, {"pause", "Paused"},
        {"pause", "Paused"},      {"play", "Playing"},       {"stop", "Stopped"},
        {"play", "Playing"},
    };
    for (const auto& [command, status] : steps) {
        ctl({command});
        EXPECT_TRUE(ctl_reads({"status"}, status)) << command << " did not give " << status;
    }
    EXPECT_EQ(ctl({"metadata", "xesam:title"}), "a.wav");  // play after stop: the same file
    EXPECT_EQ(ctl({"metadata", "mpris:trackid"}), "'/org/tallowhorn/track/2'");
    // The monitor is a process of its own and may lag behind the player, so the text is awaited
    // before the record is searched.
    ASSERT_TRUE(wait_until([&] { return signals().find("'Stopped'") != std::string::npos; }));
    // After a stop the metadata must name the NoTrack path that MPRIS sets aside for this. The
    // pattern for Stopped has no braces, so it also matches when other properties change in the
    // same signal.
    for (const char* change :
         {"PropertiesChanged ('org.mpris.MediaPlayer2.Player', {'PlaybackStatus': <'Paused'>}",
          "{'PlaybackStatus': <'Playing'>}", "'PlaybackStatus': <'Stopped'>",
          "'Metadata': <{'mpris:trackid': <objectpath "
          "'/org/mpris/MediaPlayer2/TrackList/NoTrack'>}>"})
        EXPECT_THAT(signals(), HasSubstr(change));
}

TEST_F(Session, NextPreviousAndShuffleWalkThePlaylist) {
    start();
    monitor();
    ctl({"next"});
    ASSERT_TRUE(ctl_reads({"metadata", "xesam:title"}, "Horn Call"));
    EXPECT_EQ(ctl({"metadata", "xesam:artist"}), "Someone Else");
    // Sixteen beats at 120 per minute last 8 s.
    EXPECT_EQ(ctl({"metadata", "mpris:length"}), "8000000");
    ctl({"next"});
    EXPECT_TRUE(ctl_reads({"metadata", "xesam:title"}, "c.wav"));
    ctl({"previous"});
    EXPECT_TRUE(ctl_reads({"metadata", "xesam:title"}, "Horn Call"));
    ctl({"previous"});
    EXPECT_TRUE(ctl_reads({"metadata", "xesam:title"}, "a.wav"));
    ctl({"shuffle", "On"});
    EXPECT_TRUE(ctl_reads({"shuffle"}, "On"));
    EXPECT_EQ(ctl({"metadata", "xesam:title"}), "a.wav");  // shuffling keeps what plays
    ctl({"shuffle", "Off"});
    EXPECT_TRUE(ctl_reads({"shuffle"}, "Off"));
    // Turning shuffle off is the last step. The bus keeps one sender's signals in order, so once
    // this one is recorded the earlier ones are too.
    ASSERT_TRUE(wait_until([&] { return signals().find("<false>}") != std::string::npos; }));
    EXPECT_THAT(signals(),
                HasSubstr("'xesam:title': <'Horn Call'>, 'xesam:artist': <['Someone Else']>"));
    EXPECT_THAT(signals(), HasSubstr("{'Shuffle': <true>}"));
    EXPECT_THAT(signals(), HasSubstr("{'Shuffle': <false>}"));
}

TEST_F(Session, PositionSeeksAndTheJumpsAreSignalled) {
    start();
    monitor();
    ctl({"position", "30"});
    EXPECT_TRUE(position_near(30));
    ctl({"position", "10-"});  // a relative seek, through Seek
    EXPECT_TRUE(position_near(20));
    // From about 20 s this aims at 120 s, far beyond the 40 s of the file.
    ctl({"position", "100+"});  // past the end: the file ends and the next one plays
    EXPECT_TRUE(ctl_reads({"metadata", "xesam:title"}, "Horn Call"));
    ctl({"previous"});
    ASSERT_TRUE(ctl_reads({"metadata", "xesam:title"}, "a.wav"));

    // The id is read afresh because a.wav has been started anew since track 1; the first id is
    // stale by now and serves below as the wrong one.
    const std::string track = ctl({"metadata", "mpris:trackid"});
    EXPECT_EQ(gdbus("org.mpris.MediaPlayer2.Player.SetPosition", {track, "12000000"}), "()");
    EXPECT_TRUE(position_near(12));
    // Another track's id, a place past the end, a negative one: nothing moves.
    gdbus("org.mpris.MediaPlayer2.Player.SetPosition", {"/org/tallowhorn/track/1", "30000000"});
    // One microsecond beyond the 40 s of a.wav.
    gdbus("org.mpris.MediaPlayer2.Player.SetPosition", {track, "40000001"});
    // The "--" ends gdbus's options; without it, -1 would be taken for one.
    gdbus("org.mpris.MediaPlayer2.Player.SetPosition", {track, "--", "-1"});
    // Pausing holds the position still for the check. The range from 12 to 14 s leaves two seconds
    // for the calls made since the jump; had the stale id been obeyed, the position would be 30 or
    // more.
    ctl({"pause"});
    ASSERT_TRUE(ctl_reads({"status"}, "Paused"));
    const double paused_at = position();
    EXPECT_GE(paused_at, 12.0);
    EXPECT_LE(paused_at, 14.0);

    ASSERT_TRUE(wait_until([&] { return signals().find("Seeked (int64 12") != std::string::npos; }))
        << signals();
    // A jump to a set place is signalled with exactly that place, whereas a relative one depends
    // on how far playback had got.
    EXPECT_THAT(signals(), HasSubstr("Seeked (int64 30000000,)"));
    EXPECT_THAT(signals(), HasSubstr("Seeked (int64 2"));  // 20 s and a little
}

TEST_F(Session, VolumeAndRateActAsTheSliders) {
    start();
    monitor();
    // 1.5 is above the top of the range and reads back as 1; playerctl prints six decimals.
    const std::pair<const char*, const char*> volumes[] = {
        {"0.5", "0.500000"}, {"1.5", "1.000000"}, {"0.25", "0.250000"}};
    for (const auto& [set_to, reads] : volumes) {
        ctl({"volume", set_to});
        EXPECT_TRUE(ctl_reads({"volume"}, reads)) << set_to;
    }
    // Rates outside the range are accepted and moved to its nearest end: 10 becomes 4 and 0.1
    // becomes 0.25, the limits that MaximumRate and MinimumRate announce. 1.25 lies inside and
    // stays.
    const std::pair<const char*, const char*> rates[] = {{"<2.0>", "(<2.0>,)"},
                                                         {"<10.0>", "(<4.0>,)"},
                                                         {"<0.1>", "(<0.25>,)"},
                                                         {"<1.25>", "(<1.25>,)"}};
    for (const auto& [set_to, reads] : rates) {
        EXPECT_EQ(set("Rate", set_to), "()");
        EXPECT_TRUE(get_reads("Rate", reads)) << set_to;
    }
    EXPECT_EQ(set("Rate", "<0.0>"), "()");  // a rate of zero pauses
    EXPECT_TRUE(ctl_reads({"status"}, "Paused"));
    // The zero is not stored as a rate: the last one set, 1.25, is still there.
    EXPECT_EQ(get("Rate"), "(<1.25>,)");
    // PlaybackStatus can only be read. gdbus ends with an error, which run() turns into its
    // "(failed: " text.
    EXPECT_THAT(set("PlaybackStatus", "<'Playing'>"), HasSubstr("failed"));
    ASSERT_TRUE(wait_until([&] { return signals().find("'Paused'") != std::string::npos; }));
    EXPECT_THAT(signals(), HasSubstr("{'Volume': <0.5>}"));
    EXPECT_THAT(signals(), HasSubstr("{'Volume': <1.0>}"));
    EXPECT_THAT(signals(), HasSubstr("{'Rate': <4.0>}"));
    EXPECT_THAT(signals(), HasSubstr("{'Rate': <0.25>}"));
}

TEST_F(Session, QuitClosesThePlayer) {
    start();
    // The empty reply shows that the call is answered before the player goes away.
    EXPECT_EQ(gdbus("org.mpris.MediaPlayer2.Quit", {}), "()");
    // Waiting here also records the exit, so TearDown finds the player ended and sends it no
    // signal.
    EXPECT_EQ(app_->wait_exit(10s), 0);
    EXPECT_EQ(read_file(scratch_ / "app.err"), "");
}

// Without a session bus the player plays on and says nothing about it.
TEST_F(Session, WithoutASessionBusThePlayerGoesOnQuietly) {
    // Two ways to have no bus: no address in the environment at all, and an address where no bus
    // answers.
    for (const bool unset : {true, false}) {
        // A child of its own, outside app_, so TearDown knows nothing of it; the test stops it
        // itself, and the destructor kills it if that fails.
        Child lone({TALLOWHORN_APP, (*files_ / "a.wav").string()}, scratch_ / "lone.out",
                   scratch_ / "lone.err",
                   player_environment({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}}),
                   unset ? std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS"}
                         : std::vector<std::string>{});
        // Time enough for the player to try the bus; one that gave up over the failure should have
        // ended by then.
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(lone.running()) << (unset ? "no address" : "an address without a bus");
        lone.signal(SIGTERM);
        EXPECT_EQ(lone.wait_exit(10s), 0);
        EXPECT_EQ(read_file(scratch_ / "lone.err"), "");
    }
    // The private bus never saw it.
    EXPECT_THAT(run({"playerctl", "--list-all"}, scratch_.path()),
                ::testing::Not(HasSubstr("tallowhorn")));
}

}  // namespace
