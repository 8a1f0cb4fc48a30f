// A playing track document changed on disk: the app reloads it in the background and the player
// goes on with the new version; a version that does not load leaves the old one playing and
// says why until a later save loads.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/window.hpp"
#include "engine/system/offline_output.hpp"
#include "platform/watch/folder_watcher.hpp"
#include "tests/app/offline_app.hpp"
#include "tests/app/test_files.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// A song that loops by itself, so that it plays for as long as the test pumps.
std::string looping_track(const std::string& notes, const std::string& import = "") {
    return import + "# Songs\n\n## round\n\n@layer la\n@jump round\n\n# Layers\n\n## la\n\n" +
           notes + "\n\n# Sounds\n\n## tone\n\nsine 1\n@volume 0.3\n";
}

// The pitch of the first note of the first layer of the program that plays.
float first_pitch(const App& app) {
    const auto& layers = app.player.playback()->program->document.sections.layers.items;
    if (layers.empty() || layers[0].value.notes.empty()) return -1000.0f;
    return layers[0].value.notes[0].pitch;
}

class Reloads : public ::testing::Test {
protected:
    Reloads() {
        testing::OfflineApp made = testing::app_with_offline_output();
        output_ = made.output;
        app = std::move(made.app);
    }

    // Window frames with 10 ms of sound each, until `done` holds or two seconds have passed.
    bool pump_until(const std::function<bool()>& done) {
        std::vector<float> block(2 * 441);
        for (int i = 0; i < 200; ++i) {
            app->advance();
            output_->render(block);
            if (done()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Frames for `time` without waiting on anything.
    void pump_for(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        (void)pump_until([&] { return std::chrono::steady_clock::now() >= end; });
    }

    // Saves as editors that write a new file and rename it into place do.
    void save_by_rename(const std::string& name, const std::string& text) {
        dir.write(name + ".tmp", text);
        std::filesystem::rename(dir / (name + ".tmp"), dir / name);
    }

    TempDir dir;
    std::unique_ptr<App> app;

private:
    engine::system::OfflineOutput* output_ = nullptr;
};

TEST_F(Reloads, ASavedChangeIsPlayedAtTheSameBeatAndTheNameLineSaysSo) {
    const auto path = dir.write("round.track", looping_track("tone 0 0 4"));
    app->load(path);
    ASSERT_FALSE(app->error) << *app->error;
    ASSERT_TRUE(app->live);
    pump_for(100ms);
    EXPECT_EQ(title_text(*app), "round");  // a song with jumps shows its name

    // Written in place, then renamed into place.
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "renamed" : "written");
        const std::uint64_t before = app->reloads;
        const std::string notes = rename ? "tone 0 7 4" : "tone 0 4 4";
        if (rename)
            save_by_rename("round.track", looping_track(notes));
        else
            dir.write("round.track", looping_track(notes));
        ASSERT_TRUE(pump_until([&] { return app->reloads > before; }));
        EXPECT_FALSE(app->error);
        EXPECT_TRUE(app->player.is_playing());
        EXPECT_EQ(app->player.current_song_name(), "round");
        EXPECT_EQ(first_pitch(*app), rename ? 7.0f : 4.0f);
        EXPECT_EQ(title_text(*app), "round \u00B7 reloaded");
        EXPECT_TRUE(app->shows_reloaded(*app->reloaded_at + 1900ms));
        EXPECT_FALSE(app->shows_reloaded(*app->reloaded_at + 2s));
    }
}

TEST_F(Reloads, ABrokenSaveKeepsTheOldVersionPlayingAndNamesTheLineUntilAFixLoads) {
    const auto path = dir.write("round.track", looping_track("tone 0 0 4"));
    app->load(path);
    ASSERT_FALSE(app->error);
    const auto playing = app->player.playback()->program;

    dir.write("round.track", looping_track("tone 0 six 4"));
    ASSERT_TRUE(pump_until([&] { return app->error.has_value(); }));
    EXPECT_EQ(*app->error, "round.track: line 12: line 1: invalid number for pitch: 'six'");
    EXPECT_EQ(app->reloads, 0u);
    EXPECT_EQ(app->player.playback()->program, playing);
    EXPECT_TRUE(app->player.is_playing());
    pump_for(100ms);
    EXPECT_TRUE(app->error);  // stays

    dir.write("round.track", looping_track("tone 0 2 4"));
    ASSERT_TRUE(pump_until([&] { return app->reloads == 1; }));
    EXPECT_FALSE(app->error);
    EXPECT_EQ(first_pitch(*app), 2.0f);
}

TEST_F(Reloads, AChangedImportReloadsAndItsRemovalKeepsPlayingWithoutAnError) {
    dir.write("layers.track", "# Layers\n\n## lb\n\ntone 0 0 4\n");
    const auto path =
        dir.write("round.track", looping_track("tone 0 0 4", "@import layers.track\n\n"));
    app->load(path);
    ASSERT_FALSE(app->error);
    ASSERT_EQ(app->live->watched(), 2u);

    save_by_rename("layers.track", "# Layers\n\n## lb\n\ntone 0 5 4\n");
    ASSERT_TRUE(pump_until([&] { return app->reloads == 1; }));
    EXPECT_EQ(app->live->loads_started(), 1u);
    EXPECT_EQ(app->player.playback()->program->document.sections.layers.items.size(), 2u);

    std::filesystem::remove(dir / "round.track");
    pump_for(300ms);
    EXPECT_FALSE(app->error);
    EXPECT_EQ(app->live->loads_started(), 1u);
    EXPECT_TRUE(app->player.is_playing());

    // It comes back: loads again.
    dir.write("round.track", looping_track("tone 0 3 4", "@import layers.track\n\n"));
    ASSERT_TRUE(pump_until([&] { return app->reloads == 2; }));
    EXPECT_FALSE(app->error);
}

TEST_F(Reloads, ABurstOfSavesLoadsOnceAfterTheLast) {
    const auto path = dir.write("round.track", looping_track("tone 0 0 4"));
    app->load(path);
    ASSERT_FALSE(app->error);
    for (int i = 1; i <= 5; ++i) {
        dir.write("round.track", looping_track("tone 0 " + std::to_string(i) + " 4"));
        app->advance();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(pump_until([&] { return app->reloads == 1; }));
    pump_for(200ms);
    EXPECT_EQ(app->reloads, 1u);
    EXPECT_EQ(app->live->loads_started(), 1u);
    EXPECT_EQ(first_pitch(*app), 5.0f);
}

TEST_F(Reloads, AnImportThatIsAFifoIsSkippedAtOnceAndLaterSavesLoad) {
    // Read blocking, the FIFO held the load thread for good and every later save was ignored.
    const auto path = dir.write("round.track", looping_track("tone 0 0 4"));
    app->load(path);
    ASSERT_FALSE(app->error);
    ASSERT_EQ(::mkfifo((dir / "pipe.track").c_str(), 0600), 0);

    // An import that cannot be read is skipped, as a missing one is.
    dir.write("round.track", looping_track("tone 0 1 4", "@import pipe.track\n\n"));
    ASSERT_TRUE(pump_until([&] { return app->reloads == 1; }));
    EXPECT_FALSE(app->error);
    EXPECT_EQ(first_pitch(*app), 1.0f);

    dir.write("round.track", looping_track("tone 0 2 4", "@import pipe.track\n\n"));
    ASSERT_TRUE(pump_until([&] { return app->reloads == 2; }));
    EXPECT_EQ(first_pitch(*app), 2.0f);
    EXPECT_TRUE(app->player.is_playing());
}

TEST(ReloadThreads, AStuckLoadHoldsBackNeitherLaterSavesNorTheEnd) {
    // A load stuck on a file (a stalled network mount) is stood in for by one that waits for the
    // test to let it go.
    TempDir dir;
    const auto path = dir.write("round.track", looping_track("tone 0 0 4"));
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int entered = 0;
        int left = 0;
    };
    const auto gate = std::make_shared<Gate>();
    const auto stuck = [gate](const std::filesystem::path& file) {
        std::unique_lock lock(gate->mutex);
        ++gate->entered;
        gate->changed.wait(lock, [&] { return gate->open; });
        ++gate->left;
        gate->changed.notify_all();
        lock.unlock();
        return load_track_program(file);
    };
    const auto entered = [&] {
        const std::lock_guard lock(gate->mutex);
        return gate->entered;
    };
    // Polls until `done` or five seconds; the loads that finished meanwhile.
    const auto poll_until = [](LiveReload& live, const std::function<bool()>& done) {
        std::vector<LiveReload::Loaded> finished;
        for (int i = 0; i < 1000 && !done(); ++i) {
            if (auto loaded = live.poll(LiveReload::Clock::now()))
                finished.push_back(std::move(*loaded));
            std::this_thread::sleep_for(5ms);
        }
        return finished;
    };

    {
        // Each save while every load hangs abandons the one before, up to the bound; then
        // nothing more starts, so a hung file system gathers a few threads, not one per save.
        LiveReload live(path, {}, platform::watch::start_folder_watch, {}, stuck);
        const int saves = LiveReload::max_abandoned + 3;
        for (int save = 1; save <= saves; ++save) {
            dir.write("round.track", looping_track("tone 0 " + std::to_string(save) + " 4"));
            const int expected = std::min(save, LiveReload::max_abandoned);
            EXPECT_TRUE(poll_until(live, [&] { return entered() == expected; }).empty());
            // Well past the quiet time: no other load starts.
            const auto until = LiveReload::Clock::now() + 200ms;
            EXPECT_TRUE(
                poll_until(live, [&] { return LiveReload::Clock::now() >= until; }).empty());
            EXPECT_EQ(entered(), expected) << save;
        }
        EXPECT_EQ(live.abandoned_running(), LiveReload::max_abandoned);
        // Letting them go makes room: the last save loads and is delivered.
        {
            const std::lock_guard lock(gate->mutex);
            gate->open = true;
            gate->changed.notify_all();
        }
        std::vector<LiveReload::Loaded> finished;
        for (int i = 0; i < 1000 && finished.empty(); ++i) {
            if (auto loaded = live.poll(LiveReload::Clock::now()))
                finished.push_back(std::move(*loaded));
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(finished.size(), 1u);
        ASSERT_TRUE(finished[0]) << finished[0].error();
        EXPECT_EQ(finished[0]->document.sections.layers.items[0].value.notes[0].pitch,
                  static_cast<float>(saves));
        EXPECT_EQ(live.abandoned_running(), 0);
    }

    // The end never waits for a stuck load: the owner goes while its thread still waits.
    {
        const std::lock_guard lock(gate->mutex);
        gate->open = false;
    }
    const int before = entered();
    {
        LiveReload live(path, {}, platform::watch::start_folder_watch, {}, stuck);
        dir.write("round.track", looping_track("tone 0 3 4"));
        poll_until(live, [&] { return entered() == before + 1; });
        ASSERT_EQ(entered(), before + 1);
    }
    // Let the abandoned thread end before the test does, and see that it did.
    std::unique_lock lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
    EXPECT_TRUE(gate->changed.wait_for(lock, 10s, [&] { return gate->left == gate->entered; }));
}

}  // namespace
}  // namespace app
