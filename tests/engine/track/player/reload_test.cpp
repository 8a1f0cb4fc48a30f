// A changed document reloaded while it plays: after the crossfade the output is what the new
// document renders from the beat where it took over, and the program state carries over.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/track/mixer/master_mix.hpp"
#include "engine/track/player/song_player.hpp"
#include "tests/engine/track/player/player_rig.hpp"

namespace player_test {
namespace {

// At 120 bpm a beat is 22050 frames.
constexpr std::size_t beat = 22050;
constexpr std::size_t fade = track::mixer::MasterMix::crossfade_frames;

// Two songs of eight beats; `la_notes` and `tempo` are what an edit changes.
std::string document(const std::string& la_notes, const std::string& tempo = "",
                     const std::string& second = "b") {
    return "# Songs\n\n## a\n\n" + tempo + "@layer la\n@layer lc\n@jump " + second + "\n\n## " +
           second + "\n\n@layer lb\n@jump a\n\n# Layers\n\n## la\n\n" + la_notes +
           "\n\n## lb\n\ntone 0 7 8\n\n## lc\n\ntone 0 -12 8\n\n# Sounds\n\n## tone\n\nsine "
           "1\n@volume 0.3\n";
}

TEST(SongPlayerReload, GoesOnFromTheSameBeatAndThenSoundsAsTheNewDocumentFromThere) {
    struct Case {
        std::string name;
        std::size_t played;  // frames before the reload
        std::string notes;   // la's new notes
        std::string tempo;   // a's new tempo line
    };
    const std::vector<Case> cases = {
        {"a changed pitch early", beat + 1234, "tone 0 3 8", ""},
        {"a changed pitch late", 5 * beat + 17, "tone 0 3 8", ""},
        {"new notes at a new tempo", 2 * beat + 4410, "tone 0 5 2\ntone 2 9 6", "@tempo 90\n"},
        {"at the very start", 0, "tone 0 2 8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<> rig;
        ASSERT_TRUE(rig.player.play(rig.sound, program_of(document("tone 0 0 8"))));
        rig.play(c.played, 3000);
        const auto changed = program_of(document(c.notes, c.tempo));
        auto start = rig.player.reload(rig.sound, changed);
        ASSERT_TRUE(start) << start.error().message();
        EXPECT_EQ(start->song, "a");
        EXPECT_TRUE(start->same_song);
        EXPECT_NEAR(start->beat, static_cast<float>(c.played) / beat, 1e-3f);
        rig.play(fade + beat, 3000);
        EXPECT_TRUE(rig.errors.empty());
        const std::vector<float> alone = song_alone(*changed, "a", fade + beat, start->beat);
        // The crossfade's frames are neither the old nor the new alone; every frame after is new.
        EXPECT_TRUE(same_samples(rig.out, c.played + fade,
                                 std::vector<float>(alone.begin() + 2 * fade, alone.end())));
        EXPECT_FALSE(same_samples(rig.out, c.played,
                                  std::vector<float>(alone.begin(), alone.begin() + 2 * fade)));
    }
}

// Far into a song (past several checkpoints) the unchanged layer, whose echo and reverb remember
// what came before, goes on from the checkpoints of the stream it replaces: exactly as a fresh
// render of the new document from that beat.
TEST(SongPlayerReload, FarIntoASongAnUnchangedLayerWithEffectsGoesOnExactly) {
    const auto text = [](const std::string& changed) {
        return "# Songs\n\n## a\n\n@layer la\n@layer lc\n\n# Layers\n\n## la\n\n" + changed +
               "\n\n## lc\n\n@effect echo 0.3 0.6 0.4\n@effect reverb 0.6 0.7 0.4 0.02\n"
               "tone 0 -12 3\ntone 5 -5 4\ntone 11 0 2\ntone 13.5 7 6\n\n# Sounds\n\n## tone\n\n"
               "sine 1\n@volume 0.3\n";
    };
    for (const std::size_t played : {14 * beat + 321, 17 * beat}) {
        SCOPED_TRACE(played);
        Rig<> rig;
        ASSERT_TRUE(rig.player.play(rig.sound, program_of(text("tone 0 0 20"))));
        rig.play(played, 3000);
        const auto changed = program_of(text("tone 0 3 20"));
        auto start = rig.player.reload(rig.sound, changed);
        ASSERT_TRUE(start) << start.error().message();
        rig.play(fade + beat, 3000);
        const std::vector<float> alone = song_alone(*changed, "a", fade + beat, start->beat);
        EXPECT_TRUE(same_samples(rig.out, played + fade,
                                 std::vector<float>(alone.begin() + 2 * fade, alone.end())));
    }
}

// On a device's output the window's thread does not wait for the new blocks: `update` sends the
// reload once they are ready, 50 ms (2205 frames) ahead of the position, where it then sounds as
// the new document from the returned beat.
TEST(SongPlayerReload, OnARealTimeOutputUpdateSendsItOnceItsBlocksAreReady) {
    constexpr std::size_t lead = 2205;
    Rig<> rig(44100u, 2u, true);
    ASSERT_TRUE(rig.player.play(rig.sound, program_of(document("tone 0 0 8"))));
    const auto pull = [&](std::size_t frames) {
        for (std::size_t n = 0; n < frames; n += 441) {
            rig.frame();
            rig.player.await_blocks(441);
            rig.pull(441);
        }
    };
    pull(2 * beat);
    const auto changed = program_of(document("tone 0 3 8"));
    auto start = rig.player.reload(rig.sound, changed);
    ASSERT_TRUE(start) << start.error().message();
    EXPECT_NEAR(start->beat, static_cast<float>(2 * beat + lead) / beat, 1e-3f);
    EXPECT_TRUE(rig.player.reload_pending());
    for (int i = 0; i < 5000 && rig.player.reload_pending(); ++i) {
        rig.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(rig.player.reload_pending());
    pull(lead + fade + beat);
    EXPECT_TRUE(rig.errors.empty());
    const std::vector<float> alone = song_alone(*changed, "a", fade + beat / 2, start->beat);
    EXPECT_TRUE(same_samples(rig.out, 2 * beat + lead + fade,
                             std::vector<float>(alone.begin() + 2 * fade, alone.end())));
    // Until the reload's frame, the old document.
    const std::vector<float> before =
        song_alone(*program_of(document("tone 0 0 8")), "a", 2 * beat + lead);
    EXPECT_TRUE(same_samples(rig.out, 2 * beat,
                             std::vector<float>(before.begin() + 4 * beat, before.end())));
}

TEST(SongPlayerReload, AnUnchangedDocumentPlaysOnSampleForSampleAfterTheCrossfade) {
    const std::string text = document("tone 0 0 8");
    Rig<> reference;
    ASSERT_TRUE(reference.player.play(reference.sound, program_of(text)));
    reference.play(3 * beat, 3000);

    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program_of(text)));
    rig.play(beat, 3000);
    ASSERT_TRUE(rig.player.reload(rig.sound, program_of(text)));
    rig.play(2 * beat, 3000);
    EXPECT_TRUE(same_samples(
        rig.out, beat + fade,
        std::vector<float>(reference.out.begin() + 2 * (beat + fade), reference.out.end())));
}

TEST(SongPlayerReload, ASongThatIsGoneGivesWayToTheEntrySongFromItsStart) {
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program_of(document("tone 0 0 8"))));
    rig.play(8 * beat + 3000, 3000);
    ASSERT_EQ(rig.player.current_song_name(), "b");
    const std::size_t played = rig.out.size() / 2;
    const auto renamed = program_of(document("tone 0 4 8", "", "c"));
    auto start = rig.player.reload(rig.sound, renamed);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->song, "a");
    EXPECT_FALSE(start->same_song);
    EXPECT_EQ(start->beat, 0.0f);
    rig.play(fade + 4410, 3000);
    const std::vector<float> alone = song_alone(*renamed, "a", fade + 4410);
    EXPECT_TRUE(same_samples(rig.out, played + fade,
                             std::vector<float>(alone.begin() + 2 * fade, alone.end())));
    EXPECT_EQ(rig.player.current_song_name(), "a");
}

// One song of four beats that plays itself again while plays < 5; a jump at `at` never taken.
std::string looping(const std::string& at, const std::string& notes) {
    return "# Songs\n\n## a\n\n@layer la\n@jump-at " + at +
           " b if plays > 9\n@jump a if plays < 5\n\n## b\n\n@layer la\n\n# Layers\n\n## la\n\n" +
           notes + "\n\n# Sounds\n\n## tone\n\nsine 1\n@volume 0.3\n";
}

TEST(SongPlayerReload, PlayCountsAndFiredJumpsCarryOverAndTheNextSongIsChosenAgain) {
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program_of(looping("1", "tone 0 0 4"))));
    rig.play(4 * beat + beat + 3000, 3000);  // the second pass, past its jump at beat 1
    ASSERT_EQ(rig.player.playback()->plays.at("a"), 1u);
    ASSERT_EQ(rig.player.playback()->fired, std::vector<bool>{true});

    ASSERT_TRUE(rig.player.reload(rig.sound, program_of(looping("1", "tone 0 3 4"))));
    EXPECT_EQ(rig.player.playback()->plays.at("a"), 1u);
    EXPECT_EQ(rig.player.playback()->fired, std::vector<bool>{true});
    // A jump at another place has not been passed in this version of the song.
    ASSERT_TRUE(rig.player.reload(rig.sound, program_of(looping("3", "tone 0 3 4"))));
    EXPECT_EQ(rig.player.playback()->fired, std::vector<bool>{false});

    // Near the end the next pass is chosen and counted; a reload then chooses again, once.
    rig.play(2 * beat + 3000, 3000);
    ASSERT_LT(rig.player.frames_to_song_end().value_or(0), beat);
    ASSERT_EQ(rig.player.playback()->plays.at("a"), 2u);
    const auto last = program_of(looping("3", "tone 0 5 4"));
    ASSERT_TRUE(rig.player.reload(rig.sound, last));
    EXPECT_EQ(rig.player.playback()->plays.at("a"), 1u);
    const std::size_t reloaded_at = rig.out.size() / 2;
    rig.play(beat, 3000);
    EXPECT_EQ(rig.player.playback()->plays.at("a"), 2u);
    EXPECT_EQ(rig.player.current_song_name(), "a");
    EXPECT_TRUE(rig.errors.empty());
    // The third pass starts at the end of the second, as the new document renders it.
    const std::size_t end = 2 * 4 * beat;
    ASSERT_GT(end, reloaded_at + fade);
    EXPECT_TRUE(same_samples(rig.out, end, song_alone(*last, "a", rig.out.size() / 2 - end)));
}

TEST(SongPlayerReload, WithoutAProgramItPlaysTheNewOneAndWithoutOneItKeepsPlaying) {
    Rig<> rig;
    const auto first = program_of(document("tone 0 0 8"));
    auto started = rig.player.reload(rig.sound, first);
    ASSERT_TRUE(started);
    EXPECT_FALSE(started->same_song);
    rig.play(beat, 3000);
    EXPECT_FALSE(rig.player.reload(rig.sound, nullptr));
    rig.play(beat, 3000);
    EXPECT_TRUE(same_samples(rig.out, 0, song_alone(*first, "a", 2 * beat)));
}

}  // namespace
}  // namespace player_test
