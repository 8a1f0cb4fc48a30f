// Track documents loaded by App and played through the song player, heard through an output
// without a device.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app.hpp"
#include "app/window.hpp"
#include "engine/system/offline_output.hpp"
#include "tests/app/offline_app.hpp"
#include "tests/app/song_files.hpp"
#include "tests/app/test_files.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::two_song_track;

// Gives each test an App on an output that is rendered by hand, so song time moves only when a
// test calls play.
class Songs : public ::testing::Test {
protected:
    Songs() {
        testing::OfflineApp made = testing::app_with_offline_output();
        output_ = made.output;
        app = std::move(made.app);
    }

    // Plays `seconds` of output with a window frame's advance every 100 ms.
    void play(double seconds) {
        // Room for 4410 stereo frames, which is 100 ms at 44100 Hz. The count of blocks is rounded
        // to the nearest, so 1.5 seconds renders 15 of them.
        std::vector<float> block(2 * 4410);
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) {
            // The advance comes before the render, so whatever happens in the last block is
            // noticed by App only on the next advance.
            app->advance();
            output_->render(block);
        }
    }

    // Declared before app, so it is destroyed after it: the App is gone before its files are
    // removed.
    TempDir dir;
    std::unique_ptr<App> app;

private:
    // Not owned here; the fixture never deletes it.
    engine::system::OfflineOutput* output_ = nullptr;
};

TEST_F(Songs, ATrackDocumentPlaysItsSongsAndShowsTheOneThatPlays) {
    // The upper-case extension also checks that the file type is recognised whatever its case.
    const auto path = dir.write("two.TRACK", two_song_track);
    app->volume = 0.5f;
    app->speed = 2.0f;
    app->load(path);
    ASSERT_FALSE(app->error.has_value()) << *app->error;
    const auto* song = std::get_if<now_playing::Song>(&app->now_playing);
    ASSERT_TRUE(song);
    EXPECT_TRUE(song->has_jumps);
    EXPECT_TRUE(app->document.has_value());
    EXPECT_EQ(app->current_path, path);
    EXPECT_FLOAT_EQ(app->player.master_volume(), 0.5f);
    ASSERT_EQ(app->song_lengths.size(), 2u);
    // The first value counts beats, not seconds: both layers hold one note of 4 beats, although
    // the intro takes 2 seconds and the verse, at 60 beats a minute, takes 4.
    EXPECT_EQ(app->song_lengths.at("intro").first, 4.0f);
    EXPECT_EQ(app->song_lengths.at("verse").first, 4.0f);
    EXPECT_EQ(app->song_lengths.at("verse").second.bpm, 60.0f);

    // Back to normal speed before playing, so that a second of output is a second of the song in
    // the checks below.
    app->speed = 1.0f;
    app->apply_speed();
    EXPECT_EQ(title_text(*app), "intro");
    Progress progress = progress_of(*app);
    EXPECT_EQ(progress.kind, Progress::Kind::Bar);
    EXPECT_FALSE(progress.seekable);  // a program with jumps
    EXPECT_DOUBLE_EQ(progress.total, 2.0);

    play(1.5);
    // The subtitle "world" starts at beat 2, which is 1 second into the intro, so it is showing at
    // 1.5 seconds.
    EXPECT_EQ(app->player.current_subtitle(), "world");
    progress = progress_of(*app);
    EXPECT_NEAR(progress.elapsed, 1.5, 1e-3);
    EXPECT_NEAR(progress.fraction, 0.75f, 1e-3);

    // 1.5 + 1.0 = 2.5 seconds, half a second past the jump at the end of the 2-second intro.
    play(1.0);
    EXPECT_EQ(title_text(*app), "verse");
    EXPECT_EQ(app->player.current_subtitle(), "second song");
    EXPECT_DOUBLE_EQ(progress_of(*app).total, 4.0);

    // The verse has 3.5 seconds left, so the extra half second leaves frames in which an advance
    // can see that the program has ended.
    play(4.0);  // the verse ends the program and the playlist
    EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app->now_playing));
    EXPECT_FALSE(app->document.has_value());
    EXPECT_EQ(title_text(*app), "two.TRACK");
}

TEST_F(Songs, WithoutJumpsTheTitleIsTheFileAndTheBarSeeks) {
    // Cutting the shared document at "# Layers" drops its two songs and keeps the layers and
    // sounds, so the only song left is one without a jump.
    app->load(dir.write("one.track", "# Songs\n\n## only\n\n@layer la\n" +
                                         two_song_track.substr(two_song_track.find("# Layers"))));
    ASSERT_FALSE(app->error.has_value()) << *app->error;
    EXPECT_FALSE(std::get<now_playing::Song>(app->now_playing).has_jumps);
    EXPECT_EQ(title_text(*app), "one.track");
    EXPECT_TRUE(progress_of(*app).seekable);
    app->seek(1s);
    EXPECT_NEAR(progress_of(*app).elapsed, 1.0, 1e-3);
}

TEST_F(Songs, ABrokenDocumentShowsItsErrorAndTheNextEntryStillPlays) {
    // The digits that start the names put the broken file first in the playlist when the folder is
    // opened.
    const auto broken = dir.write("1 broken.track", "# Songs\n\n## a\n\n@tempo fast\n");
    const auto good = dir.write("2 good.track", two_song_track);
    app->open_paths({dir.path()});
    EXPECT_EQ(app->error, "1 broken.track: line 1: invalid number for tempo: 'fast'");
    EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app->now_playing));
    EXPECT_TRUE(app->document.has_value());  // read, so held
    // Only a load that succeeds sets the current path, and none has yet.
    EXPECT_FALSE(app->current_path.has_value());
    EXPECT_EQ(title_text(*app), "1 broken.track (failed)");  // not the hint

    app->next();
    EXPECT_FALSE(app->error.has_value());
    EXPECT_TRUE(std::holds_alternative<now_playing::Song>(app->now_playing));
    EXPECT_EQ(app->current_path, good);
    play(0.5);
    EXPECT_TRUE(app->player.is_playing());

    // A program that cannot render: the render error, and the entry after it still plays.
    app->load(dir.write("3 ghost.track", "# Songs\n\n## a\n\n@layer ghost\n"));
    // Loaded directly, not through the playlist. The text parses but names a layer that is not
    // defined, and the failure leaves the path of the last good entry in place.
    EXPECT_EQ(app->error, "3 ghost.track: unknown layer 'ghost'");
    EXPECT_EQ(app->current_path, good);
    (void)broken;
}

// Does not use the fixture, because that would supply an output. The default SoundSystem has none,
// so the load must fail with the file's name in front of the cause.
TEST(SongsWithoutDevice, SayThatThereIsNoDevice) {
    TempDir dir;
    App app{engine::system::SoundSystem()};
    app.load(dir.write("two.track", two_song_track));
    EXPECT_EQ(app.error, "two.track: no audio device available");
    EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app.now_playing));
    EXPECT_FALSE(app.player.is_playing());
}

}  // namespace
}  // namespace app
