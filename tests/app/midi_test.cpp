// MIDI files loaded by App: converted, played through the song player, their warnings shown
// until the next load.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/app.hpp"
#include "app/window.hpp"
#include "engine/system/offline_output.hpp"
#include "tests/app/offline_app.hpp"
#include "tests/app/test_files.hpp"
#include "tests/engine/track/midi/smf_builder.hpp"

namespace app {
namespace {

namespace smf = track::midi::testing;
using testing::TempDir;

// Holds an App that plays into an offline output, and a temporary folder for the MIDI files the
// test writes. Sound moves on only when play() pulls it.
class MidiFiles : public ::testing::Test {
protected:
    // The output belongs to the app's sound system, so output_ is a borrowed pointer that stays
    // good only while app lives.
    MidiFiles() {
        testing::OfflineApp made = testing::app_with_offline_output();
        output_ = made.output;
        app = std::move(made.app);
    }

    // The loudest sample of `seconds` of output, with a window frame's advance every 100 ms.
    float play(double seconds) {
        // 4410 stereo frames are 100 ms at the output's 44100 Hz, hence ten blocks per second. The
        // 0.5 added below rounds the count: half a second gives 5.5, cut to 5 blocks.
        std::vector<float> block(2 * 4410);
        float peak = 0;
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) {
            app->advance();
            output_->render(block);
            for (float s : block) peak = std::max(peak, std::fabs(s));
        }
        return peak;
    }

    TempDir dir;
    std::unique_ptr<App> app;

private:
    engine::system::OfflineOutput* output_ = nullptr;
};

TEST_F(MidiFiles, AConvertedFilePlaysAndShowsItsWarningsUntilTheNextLoad) {
    // 100 beats per minute, then twice as fast half-way: two beats, then two that take one.
    const auto tempo_changes = dir.write(
        "changes.MID",
        smf::smf(
            1, 96,
            {smf::Track().tempo(0, 600000).tempo(192, 300000),
             smf::Track().name(0, "Piano").note(0, 0, 60, 100, 192).note(0, 0, 67, 100, 192)}));
    app->load(tempo_changes);
    ASSERT_FALSE(app->error.has_value()) << *app->error;
    // Points into app->now_playing, so it must not be used after the next load.
    const auto* song = std::get_if<now_playing::Song>(&app->now_playing);
    ASSERT_TRUE(song);
    EXPECT_FALSE(song->has_jumps);
    EXPECT_FALSE(app->document.has_value());  // nothing on disk is held
    EXPECT_EQ(app->current_path, tempo_changes);
    EXPECT_EQ(app->warnings,
              std::vector<std::string>{"tempo changes are followed: 1 change from 100 to 200 bpm"});
    // The length counts beats at the starting 100 bpm: the first 192 ticks are two beats of 96,
    // and the other 192 run twice as fast and count as one, which makes 3.
    ASSERT_EQ(app->song_lengths.count("song"), 1u);
    EXPECT_EQ(app->song_lengths.at("song").first, 3.0f);
    EXPECT_EQ(app->song_lengths.at("song").second.bpm, 100.0f);
    EXPECT_EQ(title_text(*app), "changes.MID");
    EXPECT_GT(play(0.5), 0.01f);
    EXPECT_TRUE(app->player.is_playing());

    // The next load clears them, whether it plays or fails.
    const auto plain =
        dir.write("plain.midi", smf::smf(0, 96, {smf::Track().note(0, 0, 60, 100, 96)}));
    app->load(plain);
    ASSERT_FALSE(app->error.has_value()) << *app->error;
    EXPECT_TRUE(app->warnings.empty());
    // Brings a warning back, so that the first failing load below has something to clear.
    app->load(tempo_changes);
    EXPECT_EQ(app->warnings.size(), 1u);

    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // Cutting at 24 bytes leaves the 14-byte file header, the 8-byte track header and 2 bytes of
    // track data, hence the 2 in the message.
    const Case failures[] = {
        {"smpte.mid", smf::smf(1, 0xE728, {smf::Track().note(0, 0, 60, 100, 96)}),
         "SMPTE timecode timing is not supported"},
        {"silent.mid", smf::smf(1, 96, {smf::Track().name(0, "nothing")}), "no notes found"},
        {"cut.mid", smf::smf(1, 96, {smf::Track().note(0, 0, 60, 100, 96)}).substr(0, 24),
         "could not parse MIDI data: track 1 is 8 bytes long but only 2 remain"},
    };
    for (const Case& c : failures) {
        app->load(dir.write(c.name, c.bytes));
        EXPECT_EQ(app->error, c.name + ": " + c.error) << c.name;
        EXPECT_TRUE(app->warnings.empty()) << c.name;
        EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app->now_playing));
        // A failed load leaves nothing playing but keeps the path of the last file that loaded.
        EXPECT_EQ(app->current_path, tempo_changes);
    }
}

}  // namespace
}  // namespace app
