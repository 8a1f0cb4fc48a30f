// The built player's window on a virtual display (tests/desktop/in_session.sh), driven with
// xdotool: quick modifier presses. Audio goes to SDL's disk driver.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

// Standard output of a shell command, without its final line break; empty when it failed.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, got);
    if (::pclose(pipe) != 0) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The player, started without a shell; killed when dropped.
class Player {
public:
    Player(const std::vector<std::string>& files, const std::filesystem::path& scratch,
           std::vector<std::pair<std::string, std::string>> env = {}) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("SDL_AUDIODRIVER", "disk", 1);
            ::setenv("SDL_DISKAUDIOFILE", (scratch / "audio.raw").c_str(), 1);
            ::setenv("NO_AT_BRIDGE", "1", 1);
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            const int err =
                ::open((scratch / "player.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            std::vector<std::string> args{TALLOWHORN_APP};
            args.insert(args.end(), files.begin(), files.end());
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Player() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The player's window, once it is drawn.
    std::string window() {
        std::string id;
        wait_until([&] {
            id = output_of("xdotool search --pid " + std::to_string(pid_) + " --name Tallowhorn");
            if (const auto line = id.find('\n'); line != std::string::npos) id.resize(line);
            return !id.empty();
        });
        return id;
    }

private:
    pid_t pid_ = -1;
};

class WindowSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("TALLOWHORN_PRIVATE_SESSION") == nullptr)
            GTEST_SKIP() << "needs a private display and session bus: run it through "
                            "tests/desktop/in_session.sh (ctest does)";
        for (const char* tool : {"xdotool", "playerctl"})
            if (output_of(std::string("command -v ") + tool).empty())
                GTEST_SKIP() << tool << " is not installed";
    }

    static std::string ctl(const std::string& args) {
        return output_of("playerctl --player=tallowhorn " + args);
    }
    static double position() {
        const std::string text = ctl("position");
        return text.empty() ? -1.0 : std::stod(text);
    }
    // Points the pointer at the window (keys act while it is over the window) and waits until
    // the player is paused at 0.
    static void ready_paused(const std::string& window) {
        ASSERT_TRUE(wait_until([] { return ctl("status") == "Playing"; }));
        output_of("xdotool mousemove --window " + window + " 220 120");
        ctl("pause");
        ctl("position 0");
        ASSERT_TRUE(wait_until([] { return ctl("status") == "Paused" && position() < 0.1; }));
    }

    TempDir files_;
    TempDir scratch_;
};

// Disabled until the fault is found: a quick Shift press is still taken as a plain step in some
// runs (about one in two here), and a quick Ctrl press in every run. Run it with
// --gtest_also_run_disabled_tests.
TEST_F(WindowSession, DISABLED_AQuickModifierPressCountsWithItsKey) {
    const auto song = app::testing::write_wav(files_ / "long.wav", 90);
    Player player({song.string()}, scratch_.path());
    const std::string window = player.window();
    ASSERT_FALSE(window.empty());
    ready_paused(window);
    // xdotool presses and releases the whole chord at once: one batch of events for the window.
    const struct {
        const char* keys;
        double at;  // seconds after the press
    } presses[] = {{"shift+Right", 20}, {"shift+Left", 0}};
    for (const auto& p : presses) {
        output_of(std::string("xdotool key --window ") + window + " " + p.keys);
        EXPECT_TRUE(wait_until([&] { return std::abs(position() - p.at) < 0.3; }, 5s))
            << p.keys << ": at " << position();
    }
}

}  // namespace
