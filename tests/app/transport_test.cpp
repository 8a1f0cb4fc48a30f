// The transport and loading of App, heard through a real sink on an output without a device.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/window.hpp"
#include "engine/system/offline_output.hpp"
#include "tests/app/offline_app.hpp"
#include "tests/app/test_files.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;
using common::Duration;
using testing::TempDir;
using testing::write_wav;

class Transport : public ::testing::Test {
protected:
    Transport() {
        testing::OfflineApp made = testing::app_with_offline_output();
        output_ = made.output;
        app_ = std::move(made.app);
    }

    // Lets the output play for a while.
    void play(Duration length) {
        std::vector<float> block(2 * 512);
        for (auto frames = static_cast<long>(common::to_seconds(length) * 44100); frames > 0;
             frames -= 512)
            output_->render(block);
    }

    engine::system::Sink& sink() {
        return std::get<now_playing::AudioFile>(app_->now_playing).sink;
    }

    App& app() { return *app_; }

    TempDir dir;

private:
    engine::system::OfflineOutput* output_ = nullptr;
    std::unique_ptr<App> app_;
};

TEST_F(Transport, LoadingAnAudioFilePlaysItWithTheCurrentSettings) {
    const auto file = write_wav(dir / "tone.WAV", 3);
    EXPECT_FALSE(app().error.has_value());
    app().volume = 0.5f;
    app().speed = 1.25f;
    app().load(file);
    ASSERT_TRUE(std::holds_alternative<now_playing::AudioFile>(app().now_playing));
    EXPECT_EQ(std::get<now_playing::AudioFile>(app().now_playing).total_duration, Duration(3s));
    EXPECT_FALSE(app().error.has_value());
    EXPECT_EQ(app().current_path, file);
    EXPECT_FLOAT_EQ(sink().volume(), 0.5f);
    EXPECT_FLOAT_EQ(sink().speed(), 1.25f);
    EXPECT_FLOAT_EQ(app().applied_speed, 1.25f);
    EXPECT_TRUE(app().wants_repaint());
    app().speed = 1.0f;
    play(1s);
    EXPECT_GT(app().position(), 1200ms);  // 1.25 times as fast
}

TEST_F(Transport, ArrowKeysSeekWithTheirMultipliersAndStayInsideTheFile) {
    app().load(write_wav(dir / "long.wav", 30));
    app().handle_keys({.right = true, .shift = true});
    EXPECT_EQ(app().position(), 20s);
    app().handle_keys({.left = true, .command = true});
    EXPECT_EQ(app().position(), 19s);
    app().handle_keys({.right = true, .shift = true});
    EXPECT_EQ(app().position(), 30s);  // limited to the known length, exactly
    app().seek(2s);
    app().handle_keys({.left = true});
    EXPECT_EQ(app().position(), 0s);
    app().seek(25s);
    app().handle_keys({.left = true, .shift = true, .command = true});  // Shift wins
    EXPECT_EQ(app().position(), 5s);
    EXPECT_FALSE(app().error.has_value());
}

TEST_F(Transport, VolumeAndSpeedStepsClamp) {
    app().load(write_wav(dir / "a.wav", 2));
    app().handle_keys({.up = true});
    EXPECT_FLOAT_EQ(app().volume, 1.0f);
    app().handle_keys({.down = true, .command = true});
    EXPECT_FLOAT_EQ(app().volume, 0.99f);
    app().handle_keys({.up = true, .down = true, .shift = true});  // Up wins
    EXPECT_FLOAT_EQ(app().volume, 1.0f);
    app().handle_keys({.down = true, .shift = true});
    EXPECT_FLOAT_EQ(app().volume, 0.8f);
    EXPECT_FLOAT_EQ(sink().volume(), 0.8f);

    for (int i = 0; i < 3; ++i) app().handle_keys({.close_bracket = true, .shift = true});
    EXPECT_EQ(app().speed, 1.953125f);
    EXPECT_EQ(sink().speed(), 1.953125f);
    for (int i = 0; i < 12; ++i) app().handle_keys({.open_bracket = true});
    EXPECT_EQ(app().speed, 0.25f);
    EXPECT_EQ(app().applied_speed, 0.25f);

    // A change below the float epsilon is not handed on.
    app().speed = std::nextafter(0.25f, 1.0f);
    app().apply_speed();
    EXPECT_EQ(app().applied_speed, 0.25f);
    EXPECT_EQ(sink().speed(), 0.25f);
}

TEST_F(Transport, EndOfAnEntryLoadsTheNextAndTheLastOneStops) {
    write_wav(dir / "1.wav", 0.5);
    write_wav(dir / "2.wav", 0.5);
    app().open_paths({dir.path()});
    app().advance();
    EXPECT_EQ(app().queue.position(), 0u);  // still playing
    play(600ms);
    app().advance();
    EXPECT_EQ(app().queue.position(), 1u);
    EXPECT_EQ(app().current_path, dir / "2.wav");
    play(600ms);
    app().advance();
    EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app().now_playing));
    EXPECT_EQ(app().queue.position(), 1u);  // no wrap at the end
    EXPECT_FALSE(app().wants_repaint());
    // Play loads the last entry again.
    app().toggle_play_pause();
    EXPECT_TRUE(std::holds_alternative<now_playing::AudioFile>(app().now_playing));
    EXPECT_EQ(app().position(), 0s);
}

TEST_F(Transport, RightArrowNearTheEndFinishesTheEntry) {
    write_wav(dir / "1.wav", 3);
    write_wav(dir / "2.wav", 3);
    app().open_paths({dir.path()});
    play(1s);
    app().handle_keys({.right = true});
    EXPECT_EQ(app().position(), 3s);
    play(100ms);
    app().advance();
    EXPECT_EQ(app().current_path, dir / "2.wav");
}

TEST_F(Transport, APausedEntryNeverAdvancesNorRepaints) {
    app().load(write_wav(dir / "short.wav", 0.2));
    app().toggle_play_pause();
    EXPECT_TRUE(sink().is_paused());
    EXPECT_FALSE(app().wants_repaint());
    play(500ms);
    app().advance();
    ASSERT_TRUE(std::holds_alternative<now_playing::AudioFile>(app().now_playing));
    app().toggle_play_pause();
    EXPECT_FALSE(sink().is_paused());
    EXPECT_TRUE(app().wants_repaint());
}

TEST_F(Transport, StopKeepsThePathForPlay) {
    const auto file = write_wav(dir / "a.wav", 1);
    write_wav(dir / "b.wav", 1);
    app().open_paths({dir.path()});
    app().stop();
    EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app().now_playing));
    EXPECT_EQ(app().current_path, file);
    // Stopped in the middle of the playlist, the following frames do not move on.
    play(100ms);
    app().advance();
    EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app().now_playing));
    EXPECT_EQ(app().queue.position(), 0u);
    // Seeking, speed and volume with nothing loaded are ignored; the volume reaches the player.
    app().seek_relative(3);
    app().handle_keys({.down = true});
    EXPECT_FALSE(app().error.has_value());
    EXPECT_FLOAT_EQ(app().player.master_volume(), 0.95f);
    app().toggle_play_pause();
    ASSERT_TRUE(std::holds_alternative<now_playing::AudioFile>(app().now_playing));
    EXPECT_FLOAT_EQ(sink().volume(), 0.95f);
}

TEST_F(Transport, AFailedSeekIsShownAndPlaybackGoesOn) {
    app().load(write_wav(dir / "a.wav", 0.2));
    play(400ms);  // the sink has run dry; the advance has not noticed yet
    app().seek(0s);
    ASSERT_TRUE(app().error.has_value());
    EXPECT_TRUE(app().error->starts_with("seek failed: ")) << *app().error;
}

TEST_F(Transport, LoadFailuresNameTheirCauseAndKeepTheLastGoodPath) {
    const auto good = write_wav(dir / "good.wav", 1);
    app().load(good);
    app().warnings = {"old warning"};

    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    const Case cases[] = {
        {dir / "missing.wav", "No such file or directory"},
        {dir / "noext", "No such file or directory"},
        {dir.write("doc.TRACK", "# Meta\n"), "line 0: the entry document defines no song"},
        {dir.write("bad.track", "# Songs\n\n## a\n\n@layer ghost\n"), "unknown layer 'ghost'"},
        {dir / "missing.track", "could not read file"},
        {dir.write("song.Mid", "MThd"), "could not parse MIDI data: the header is cut short"},
        {dir / "gone.midi", "No such file or directory"},
    };
    for (const Case& c : cases) {
        app().load(c.path);
        EXPECT_EQ(app().error, c.path.filename().string() + ": " + c.error) << c.path;
        EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app().now_playing));
        EXPECT_EQ(app().current_path, good);
        EXPECT_TRUE(app().warnings.empty());
    }
    // A document that was read stays held although it does not play.
    app().load(dir / "doc.TRACK");
    EXPECT_TRUE(app().document.has_value());
    app().load(good);
    EXPECT_FALSE(app().document.has_value());
    EXPECT_FALSE(app().error.has_value());

    // Not audio: the decoder's own message.
    app().load(dir.write("notes.txt", "just text"));
    ASSERT_TRUE(app().error.has_value());
    EXPECT_FALSE(app().error->empty());
    EXPECT_EQ(app().current_path, good);
}

TEST_F(Transport, ANextSongThatCannotRenderIsAWarningAndTheSongPlaysOn) {
    // Two seconds of "intro", then "outro", whose sample file is gone.
    const auto track = dir.write("gone.track", R"(# Songs

## intro

@layer la
@jump outro

## outro

@layer lb

# Layers

## la

tone 0 0 4

## lb

drum 0 0 1

# Sounds

## tone

sine 1

## drum

@sample "gone.wav"
)");
    app().load(track);
    ASSERT_FALSE(app().error.has_value()) << *app().error;
    const std::string failure = "could not open audio file '" + (dir / "gone.wav").string() +
                                "': No such file or directory";
    // The outro is prepared in the background half a second before the intro ends; the output
    // waits there (it runs faster than real time) until the failure has come back. The failure
    // may come back within the frame that started the preparation.
    for (int frame = 0; frame < 30 && !app().player.is_preparing() && app().warnings.empty();
         ++frame) {
        play(100ms);  // 100 ms frames
        app().advance();
    }
    ASSERT_TRUE(app().player.is_preparing() || !app().warnings.empty());
    for (int wait = 0; wait < 1000 && app().warnings.empty(); ++wait) {
        std::this_thread::sleep_for(10ms);
        app().advance();
    }
    const common::Duration warned_at = app().position();
    EXPECT_EQ(app().warnings, std::vector<std::string>{failure});
    EXPECT_FALSE(app().error.has_value());
    // Shown before the intro ends, which then plays to its end.
    EXPECT_LT(warned_at, 2s);
    common::Duration last = warned_at;
    while (app().player.is_playing() && last < 3s) {
        ASSERT_TRUE(std::holds_alternative<now_playing::Song>(app().now_playing));
        EXPECT_EQ(app().player.current_song_name(), "intro");
        play(100ms);
        app().advance();
        last = std::max(last, app().position());
    }
    EXPECT_GE(last, 1900ms);
    // The intro was the only entry: it stops, and the warning stays until the next load.
    EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app().now_playing));
    EXPECT_EQ(app().warnings, std::vector<std::string>{failure});
    app().load(write_wav(dir / "a.wav", 1));
    EXPECT_TRUE(app().warnings.empty());
}

TEST_F(Transport, AFailureRepeatedOnEveryLoopIsShownOnce) {
    // Half a second that jumps to itself through a transition whose sample file is gone.
    app().load(dir.write("loop.track", R"(# Songs

## loop

@layer la
@jump loop via fill sound drum

# Layers

## la

tone 0 0 1

# Motifs

## fill

0 0 1

# Sounds

## tone

sine 1

## drum

@sample "gone.wav"
)"));
    ASSERT_FALSE(app().error.has_value()) << *app().error;
    for (int frame = 0; frame < 25; ++frame) {  // five loops
        play(100ms);
        app().advance();
    }
    ASSERT_EQ(app().warnings.size(), 1u);
    EXPECT_THAT(app().warnings[0], ::testing::HasSubstr((dir / "gone.wav").string()));
    // The loop goes on without its transition.
    EXPECT_TRUE(app().player.is_playing());
    EXPECT_EQ(app().player.current_song_name(), "loop");
    EXPECT_GE(app().player.playback()->plays_of("loop"), 4u);
}

TEST(NoDevice, StartsWithTheErrorAndAudioFilesFailWithIt) {
    TempDir dir;
    App app{engine::system::SoundSystem()};
    EXPECT_EQ(app.error, "no audio device available");
    app.load(write_wav(dir / "a.wav", 0.1));
    EXPECT_EQ(app.error, "a.wav: no audio device available");
    EXPECT_FALSE(app.current_path.has_value());
    app.load(dir / "missing.wav");  // the file is opened first
    EXPECT_EQ(app.error, "missing.wav: No such file or directory");
}

TEST_F(Transport, ProgressOfAnAudioFile) {
    EXPECT_EQ(progress_of(app()).kind, Progress::Kind::Empty);
    app().load(write_wav(dir / "a.wav", 4));
    app().seek(1s);
    const Progress p = progress_of(app());
    EXPECT_EQ(p.kind, Progress::Kind::Bar);
    EXPECT_DOUBLE_EQ(p.elapsed, 1.0);
    EXPECT_DOUBLE_EQ(p.total, 4.0);
    EXPECT_TRUE(p.seekable);
    EXPECT_FLOAT_EQ(p.fraction, 0.25f);
}

}  // namespace
}  // namespace app
