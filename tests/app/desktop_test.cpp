// What the desktop's media controls see of App and what their commands do to it, on an App that
// plays into an output without a device.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/desktop_commands.hpp"
#include "app/desktop_controls.hpp"
#include "app/desktop_state.hpp"
#include "app/window.hpp"
#include "tests/app/offline_app.hpp"
#include "tests/app/song_files.hpp"
#include "tests/app/test_files.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;
namespace mpris = platform::mpris;
namespace command = platform::mpris::command;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempDir;
using testing::write_wav;

// One song of two seconds (four beats at 120 per minute), with a Meta block.
const std::string titled_track = R"(# Meta

@title Horn Call
@author Someone Else

# Songs

## main

@layer la

# Layers

## la

tone 0 0 4

# Sounds

## tone

sine 1
)";

// Title and artist are decided independently: a missing author leaves the artist list empty
// without touching the title, and a missing title falls back to the file name with its extension,
// spaces and letter case kept.
TEST(TrackMetadata, TitleAndArtistComeFromTheMetaBlockElseTheTitleIsTheFileName) {
    struct Case {
        std::optional<std::string> title, author;
        const char* file;
        std::optional<std::string> shown_title;
        std::vector<std::string> artists;
    };
    const Case cases[] = {
        {"Horn Call", "Someone", "/m/b.track", "Horn Call", {"Someone"}},
        {"Horn Call", std::nullopt, "/m/b.track", "Horn Call", {}},
        {std::nullopt, "Someone", "/m/b.track", "b.track", {"Someone"}},
        {std::nullopt, std::nullopt, "/m/Tune 10.WAV", "Tune 10.WAV", {}},
        {std::nullopt, std::nullopt, "/m/", std::nullopt, {}},  // no file name to show
    };
    for (const Case& c : cases) {
        sectioned::Meta meta;
        meta.title = c.title;
        meta.author = c.author;
        const mpris::TrackMetadata got =
            track_metadata("/org/tallowhorn/track/4", c.file, meta, std::nullopt);
        EXPECT_EQ(got.title, c.shown_title) << c.file;
        EXPECT_EQ(got.artists, c.artists) << c.file;
        EXPECT_EQ(got.track_id, "/org/tallowhorn/track/4");
    }
}

// Seconds go in and whole microseconds come out, so 2.5 becomes 2'500'000. The 185-minute case is
// 11'100 s, or 11'100'000'000 µs, which does not fit in 32 bits. A length of zero is still a
// length and must stay distinct from an unknown one.
TEST(TrackMetadata, TheLengthIsInMicrosecondsAndTheFileAbsolute) {
    const sectioned::Meta none;
    EXPECT_EQ(track_metadata("/t/1", "/m/a.wav", none, std::nullopt).length_us, std::nullopt);
    EXPECT_EQ(track_metadata("/t/1", "/m/a.wav", none, 0.0).length_us, 0);
    EXPECT_EQ(track_metadata("/t/1", "/m/a.wav", none, 2.5).length_us, 2'500'000);
    EXPECT_EQ(track_metadata("/t/1", "/m/a.wav", none, 185.0 * 60).length_us, 11'100'000'000);
    // Dot segments are folded away, so one file written in two ways gives one path.
    EXPECT_EQ(track_metadata("/t/1", "/m/./x/../a.wav", none, 1.0).file, "/m/a.wav");
    // A relative path is resolved against the working directory of the process; the has_value
    // check guards the dereference below.
    const auto relative = track_metadata("/t/1", "sub/a.wav", none, 1.0).file;
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(*relative, std::filesystem::current_path() / "sub/a.wav");
}

// The load number stands in the path as it is, so different loads cannot share a path.
TEST(TrackObjectPath, IsAnObjectPathOfItsOwnForEveryLoad) {
    EXPECT_EQ(track_object_path(1), "/org/tallowhorn/track/1");
    EXPECT_EQ(track_object_path(12), "/org/tallowhorn/track/12");
    EXPECT_NE(track_object_path(2), track_object_path(3));
}

// Seeks land on whole frames of the file.
constexpr double one_frame = 1.0 / 44100;

// Holds an App together with its offline output. Tests read through state(), command through
// act(), and let sound pass by calling play(), which pulls the blocks by hand.
class Desktop : public ::testing::Test {
protected:
    Desktop() {
        testing::OfflineApp made = testing::app_with_offline_output();
        // A borrowed pointer that the fixture never frees; it is taken out of the result before
        // the app is moved into app_.
        output_ = made.output;
        app_ = std::move(made.app);
    }

    // Lets the output play for a while, with a frame's advance every 100 ms.
    void play(std::chrono::milliseconds length) {
        // 4410 frames of two samples each are 100 ms at 44100 frames per second. A length that is
        // no multiple of 100 ms is rounded up: 250 ms takes three rounds.
        std::vector<float> block(2 * 4410);
        for (auto left = length; left > 0ms; left -= 100ms) {
            // The app advances before each block, so whatever a block brings about, such as the
            // end of a file, is handled in the next round at the earliest.
            app_->advance();
            output_->render(block);
        }
    }

    App& app() { return *app_; }
    mpris::PlayerState state() { return desktop_state(*app_); }
    // Hands back what the command asks of the window; tests of playback alone drop it.
    WindowRequests act(const mpris::Command& c) { return carry_out(*app_, c); }

    // A playlist of three WAV files of 10, 20 and 30 seconds; the first plays.
    std::vector<std::filesystem::path> three_files() {
        // The lengths differ and the names serve as titles, so a test can tell which file is
        // loaded. Opening them is load number 1, which the track ids expected below depend on.
        std::vector<std::filesystem::path> files = {write_wav(dir / "a.wav", 10),
                                                    write_wav(dir / "b.wav", 20),
                                                    write_wav(dir / "c.wav", 30)};
        app_->open_paths(files);
        return files;
    }

    // The fallback text keeps a missing title comparable, so a test without a track fails with a
    // readable value.
    std::string current_title() { return state().metadata.title.value_or("(none)"); }

    // Declared before app_ and therefore destroyed after it, so the files outlive the app that
    // plays them.
    TempDir dir;

private:
    engine::system::OfflineOutput* output_ = nullptr;
    std::unique_ptr<App> app_;
};

// With no track, the transport commands must leave the state exactly as it was, while volume and
// shuffle belong to the app and work without one.
TEST_F(Desktop, NothingLoadedIsStoppedWithoutATrackAndOnlyShuffleAndVolumeWork) {
    const mpris::PlayerState s = state();
    EXPECT_EQ(s.status, mpris::PlaybackStatus::stopped);
    EXPECT_EQ(s.metadata, mpris::TrackMetadata{});
    EXPECT_EQ(s.metadata.track_id, mpris::no_track);
    EXPECT_EQ(s.position_us, 0);
    // One true flag would make the whole expression true, so this checks that all five are off.
    EXPECT_FALSE(s.can_play || s.can_pause || s.can_seek || s.can_go_next || s.can_go_previous);
    // The SetPosition here names load 0, the number the counter holds before anything is loaded,
    // so an id built from the bare counter must not pass for a track.
    for (const mpris::Command& c : std::vector<mpris::Command>{
             command::Play{}, command::PlayPause{}, command::Pause{}, command::Stop{},
             command::Next{}, command::Previous{}, command::Seek{5'000'000},
             command::SetPosition{track_object_path(0), 1'000'000}})
        act(c);
    // Compares the whole state, so a change in any compared field shows, not just in the status.
    EXPECT_EQ(state(), s);
    act(command::SetVolume{0.25});
    act(command::SetShuffle{true});
    EXPECT_FLOAT_EQ(app().volume, 0.25f);
    EXPECT_TRUE(app().queue.shuffle());
}

// Follows one file through playing, paused and stopped, checking the shown state after each change
// made through the app itself rather than through commands.
TEST_F(Desktop, AnAudioFileShowsItsNameLengthPositionAndTheButtonsThatWork) {
    const auto files = three_files();
    mpris::PlayerState s = state();
    EXPECT_EQ(s.status, mpris::PlaybackStatus::playing);
    EXPECT_EQ(s.metadata.track_id, track_object_path(1));
    EXPECT_EQ(s.metadata.title, "a.wav");
    EXPECT_THAT(s.metadata.artists, IsEmpty());
    EXPECT_EQ(s.metadata.length_us, 10'000'000);
    EXPECT_EQ(s.metadata.file, files[0]);
    EXPECT_TRUE(s.can_play && s.can_pause && s.can_seek && s.can_go_next && s.can_go_previous);
    play(1500ms);
    // 1500 ms is fifteen blocks; the tolerance of 0.1 s is the length of one.
    EXPECT_NEAR(static_cast<double>(state().position_us), 1.5e6, 0.1e6);

    app().speed = 1.25f;  // dragged, not yet let go: the rate is what plays
    EXPECT_EQ(state().rate, 1.0);
    // Only this call makes the chosen speed the one that plays, and the reported rate follows it.
    app().apply_speed();
    EXPECT_EQ(state().rate, 1.25);
    app().volume = 0.5f;
    app().toggle_shuffle();
    s = state();
    EXPECT_EQ(s.volume, 0.5);
    EXPECT_TRUE(s.shuffle);
    EXPECT_EQ(s.metadata.track_id, track_object_path(1));  // shuffling keeps what plays

    app().toggle_play_pause();
    EXPECT_EQ(state().status, mpris::PlaybackStatus::paused);
    // Unlike pausing, stopping gives up the track: its id falls back to no_track.
    app().stop();
    s = state();
    EXPECT_EQ(s.status, mpris::PlaybackStatus::stopped);
    EXPECT_EQ(s.metadata.track_id, mpris::no_track);
    EXPECT_TRUE(s.can_play);  // the play button starts the file again
    EXPECT_FALSE(s.can_pause || s.can_seek);
}

// Clients tell tracks apart by id, so loading a file again must give a new id even though title
// and file stay the same.
TEST_F(Desktop, EveryLoadIsANewTrackAlsoOfTheSameFile) {
    three_files();
    const std::string first = state().metadata.track_id;
    app().stop();
    act(command::Play{});
    EXPECT_EQ(current_title(), "a.wav");
    // The title matches the earlier load's, so the id is what shows that this is a new one.
    EXPECT_NE(state().metadata.track_id, first);
    const std::string second = state().metadata.track_id;
    app().load(dir / "missing.wav");  // a failed load is no track
    EXPECT_EQ(state().metadata.track_id, mpris::no_track);
    act(command::PlayPause{});  // the play button loads the last good file again
    EXPECT_EQ(current_title(), "a.wav");
    // The failed load in between must not bring an old id back.
    EXPECT_NE(state().metadata.track_id, second);
}

// Metadata comes from the document when it has a Meta block, and nothing of it may linger once
// another file is loaded.
TEST_F(Desktop, ATrackDocumentShowsItsMetaBlockAndItsSongLength) {
    app().load(dir.write("b.track", titled_track));
    // Stops here with the loader's message, since the checks below mean nothing without a loaded
    // song.
    ASSERT_FALSE(app().error.has_value()) << *app().error;
    mpris::PlayerState s = state();
    EXPECT_EQ(s.metadata.title, "Horn Call");
    EXPECT_THAT(s.metadata.artists, ElementsAre("Someone Else"));
    // Four beats at 120 per minute take 4 × 60 / 120 = 2 s.
    EXPECT_EQ(s.metadata.length_us, 2'000'000);
    EXPECT_TRUE(s.can_seek);
    EXPECT_FALSE(s.can_go_next);  // a playlist of one

    // The next file has no Meta block of its own.
    app().load(write_wav(dir / "a.wav", 1));
    s = state();
    EXPECT_EQ(s.metadata.title, "a.wav");
    EXPECT_THAT(s.metadata.artists, IsEmpty());
}

// Without a known length there is no range to seek in, so both seeking commands must be ignored,
// not clamped.
TEST_F(Desktop, AProgramWithJumpsHasNoLengthAndDoesNotSeek) {
    app().load(dir.write("two.track", testing::two_song_track));
    ASSERT_FALSE(app().error.has_value()) << *app().error;
    const mpris::PlayerState s = state();
    EXPECT_EQ(s.metadata.title, "two.track");  // not the name of the song that plays
    EXPECT_EQ(s.metadata.length_us, std::nullopt);
    EXPECT_FALSE(s.can_seek);
    play(1000ms);
    act(command::Seek{-1'000'000});
    // Uses the loaded track's own id, so the command cannot be turned down for naming the wrong
    // track. Obeying either command would bring the position back to about 0 instead of leaving it
    // near 1 s.
    act(command::SetPosition{s.metadata.track_id, 0});
    EXPECT_EQ(app().seeks, 0u);
    EXPECT_NEAR(static_cast<double>(state().position_us), 1e6, 0.1e6);
}

// Repeating Play or Pause changes nothing; PlayPause is the one that toggles.
TEST_F(Desktop, PlayAndPauseOnlyEverStartOrOnlyEverPause) {
    three_files();
    struct Step {
        mpris::Command command;
        mpris::PlaybackStatus after;
    };
    using enum mpris::PlaybackStatus;
    // The steps share one app, so each starts from the state the last one left and their order
    // matters. From stopped, Pause does nothing, whereas Play and PlayPause both start the file
    // again.
    const Step steps[] = {
        {command::Play{}, playing},      {command::Pause{}, paused}, {command::Pause{}, paused},
        {command::Play{}, playing},      {command::Play{}, playing}, {command::PlayPause{}, paused},
        {command::PlayPause{}, playing}, {command::Stop{}, stopped}, {command::Stop{}, stopped},
        {command::Pause{}, stopped},     {command::Play{}, playing}, {command::Stop{}, stopped},
        {command::PlayPause{}, playing},
    };
    int i = 0;
    for (const Step& step : steps) {
        act(step.command);
        EXPECT_EQ(state().status, step.after) << "step " << i++;
    }
}

// Both directions wrap around the list: Next from c.wav gives a.wav, and Previous from a.wav gives
// c.wav.
TEST_F(Desktop, NextAndPreviousWalkThePlayOrderAndNeedTwoEntries) {
    three_files();
    const std::pair<mpris::Command, const char*> steps[] = {
        {command::Next{}, "b.wav"},     {command::Next{}, "c.wav"},
        {command::Next{}, "a.wav"},  // wraps like the button
        {command::Previous{}, "c.wav"}, {command::Previous{}, "b.wav"},
    };
    for (const auto& [c, title] : steps) {
        act(c);
        EXPECT_EQ(current_title(), title);
    }
    app().open_paths({dir / "a.wav"});
    // With a single entry both commands must do nothing. The title would be the same after a
    // reload, so the load count below is what proves it: two reloads would make it 9 instead of 7.
    act(command::Next{});
    act(command::Previous{});
    EXPECT_EQ(current_title(), "a.wav");
    EXPECT_EQ(state().metadata.track_id, track_object_path(app().loads));
    EXPECT_EQ(app().loads, 7u);  // five steps, the opening of three and of one
}

// Offsets add up from step to step, since nothing plays in between: 0 + 3 = 3, + 2.5 = 5.5, - 1 =
// 4.5, - 4.5 = 0. A target outside the file is clamped to its nearer end, so 9.999 + 5 gives 10.
TEST_F(Desktop, SeekMovesByTheOffsetWithinTheFile) {
    three_files();  // a.wav: 10 s
    struct Step {
        std::int64_t offset_us;
        double at;
    };
    const Step steps[] = {
        {3'000'000, 3.0},   {2'500'000, 5.5},  {-1'000'000, 4.5},
        {-4'500'000, 0.0},  {-2'000'000, 0.0},  // not before the start
        {9'999'000, 9.999}, {5'000'000, 10.0},  // not past the end
    };
    std::uint64_t seeks = app().seeks;
    for (const Step& step : steps) {
        act(command::Seek{step.offset_us});
        EXPECT_NEAR(common::to_seconds(app().position()), step.at, one_frame) << step.offset_us;
        // A clamped seek counts too, even the one that goes from 0 to 0.
        EXPECT_EQ(app().seeks, ++seeks);
    }
    // Three rounds are enough: the position is already at the end, and an advance follows the
    // first block.
    play(300ms);  // the end reached: the next file plays
    EXPECT_EQ(current_title(), "b.wav");
}

// Differs from Seek in that a position outside the file is ignored instead of clamped. One
// microsecond past the 10 s end is already outside.
TEST_F(Desktop, SetPositionGoesThereOnlyForTheLoadedTrackAndInsideIt) {
    three_files();
    const std::string track = state().metadata.track_id;
    struct Case {
        std::string track;
        std::int64_t position_us;
        std::optional<double> at;  // none: stays where it was
    };
    // The foreign ids name a load that has not happened yet and no track at all; both come with a
    // position that would be valid for the loaded file.
    const Case cases[] = {
        {track, 7'000'000, 7.0},
        {track, 0, 0.0},
        {track, 10'000'000, 10.0},  // the very end is inside
        {track, 10'000'001, std::nullopt},
        {track, -1, std::nullopt},
        {track_object_path(app().loads + 1), 4'000'000, std::nullopt},
        {mpris::no_track, 4'000'000, std::nullopt},
        {track, 2'250'000, 2.25},
    };
    for (const Case& c : cases) {
        // Starting each case at 1 s makes an ignored command visible: the position must then still
        // be 1.0, the fallback used in the comparison.
        app().seek(1s);  // somewhere known
        act(command::SetPosition{c.track, c.position_us});
        EXPECT_NEAR(common::to_seconds(app().position()), c.at.value_or(1.0), one_frame)
            << c.track << " " << c.position_us;
    }
}

// Each command must reach both the app's own setting and the sink that plays, without a separate
// apply step.
TEST_F(Desktop, VolumeRateAndShuffleActAsTheirControls) {
    three_files();
    // Refers into the app's now_playing, so it holds only as long as no other load replaces that
    // value; none of the commands in this test loads anything.
    auto& sink = std::get<now_playing::AudioFile>(app().now_playing).sink;
    // 0.05 has no exact binary form, so the comparisons are made as floats.
    for (double volume : {0.5, 0.0, 1.0, 0.05}) {
        act(command::SetVolume{volume});
        EXPECT_FLOAT_EQ(app().volume, static_cast<float>(volume));
        EXPECT_FLOAT_EQ(sink.volume(), static_cast<float>(volume));
    }
    // These rates are all exact in binary, so the reported double can be compared with plain
    // equality.
    for (double rate : {2.0, 0.25, 4.0, 1.25, 1.0}) {
        act(command::SetRate{rate});
        EXPECT_FLOAT_EQ(app().speed, static_cast<float>(rate));
        EXPECT_FLOAT_EQ(sink.speed(), static_cast<float>(rate));
        EXPECT_EQ(state().rate, rate);
    }
    // Shuffling advances the generator, so its state tells whether the order was drawn again, even
    // if a new draw happened to give the same order.
    const std::uint32_t generator = app().queue.shuffle_state();
    act(command::SetShuffle{true});
    EXPECT_TRUE(app().queue.shuffle());
    const std::uint32_t shuffled = app().queue.shuffle_state();
    EXPECT_NE(shuffled, generator);
    act(command::SetShuffle{true});  // already on: the order is not shuffled again
    EXPECT_EQ(app().queue.shuffle_state(), shuffled);
    EXPECT_EQ(app().queue.current(), 0u);  // what plays goes on
    act(command::SetShuffle{false});
    EXPECT_FALSE(app().queue.shuffle());
    // Switching shuffle off brings back the order in which the files were opened.
    EXPECT_THAT(app().queue.order(), ElementsAre(0u, 1u, 2u));
}

// Open acts on the app and asks nothing of the window here, while Raise and Quit only set their
// own flag in the returned requests.
TEST_F(Desktop, OpenReplacesThePlaylistAndRaiseAndQuitAreTheWindows) {
    three_files();
    EXPECT_FALSE(act(command::Open{write_wav(dir / "d.wav", 1)}).raise);
    // The three earlier entries are gone; the new file is not added to them.
    EXPECT_EQ(app().queue.size(), 1u);
    EXPECT_EQ(current_title(), "d.wav");
    const WindowRequests raise = act(command::Raise{});
    EXPECT_TRUE(raise.raise);
    EXPECT_FALSE(raise.close);
    const WindowRequests quit = act(command::Quit{});
    EXPECT_TRUE(quit.close);
    EXPECT_FALSE(quit.raise);
    EXPECT_EQ(current_title(), "d.wav");  // the window closes; the app is left as it is
}

// The desktop entry and the code each hold a list of types, and this keeps the two equal, order
// included.
TEST(DesktopEntry, ListsTheTypesTheBusAnnounces) {
    // Read from the source tree through a path set at build time, so the test does not depend on
    // the working directory.
    std::ifstream in(std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "data/tallowhorn.desktop");
    ASSERT_TRUE(in);
    std::string line, types;
    // The prefix "MimeType=" is 9 characters long, so the rest of the line is the list.
    while (std::getline(in, line))
        if (line.starts_with("MimeType=")) types = line.substr(9);
    std::vector<std::string> listed;
    std::stringstream split(types);
    // Splits at the semicolons; an empty piece, as between two in a row, is dropped.
    for (std::string type; std::getline(split, type, ';');)
        if (!type.empty()) listed.push_back(type);
    EXPECT_EQ(listed, opened_mime_types());
}

}  // namespace
}  // namespace app
