// The song player heard through an output without a device: what it sends to the output is
// compared frame for frame with each song's mixer alone.

#include "engine/track/player/song_player.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/frame_rate.hpp"
#include "engine/track/player/document_bank.hpp"
#include "engine/track/player/song_timing.hpp"
#include "engine/track/player/transitions.hpp"
#include "tests/engine/track/player/player_rig.hpp"

namespace player_test {
namespace {

using namespace std::chrono_literals;
using track::player::StingerAlignment;

// At 120 bpm a beat is 22050 frames.
constexpr std::size_t beat = 22050;

// Songs of four beats each, sounding a steady tone up to their last frame.
const std::string sounds_and_layers = R"(
# Layers

## la

tone 0 0 4

## lb

tone 0 7 4

## short

tone 0 0 1

## long

tone 0 0 8

## level

@volume param level
tone 0 0 16

# Sounds

## tone

sine 1
@volume 0.5

# Motifs

## hit

0 12 1
)";

// Puts the songs of one test in front of the shared layers, sounds and motifs. The songs go
// directly under the Songs heading, and a test may close its text with a top-level section of its
// own, such as Snapshots, because the shared part opens with a new heading.
std::string document(const std::string& songs) {
    return "# Songs\n\n" + songs + sounds_and_layers;
}

// Builds the expected output of a song that starts over from its first frame, by joining whole
// copies with nothing between them. Zero times gives an empty vector.
std::vector<float> repeated(const std::vector<float>& samples, int times) {
    std::vector<float> result;
    for (int i = 0; i < times; ++i) result.insert(result.end(), samples.begin(), samples.end());
    return result;
}

// Renders the motif outside the player as the reference for stingers and transitions. The tempo
// has to be the one the player renders with, or the note lengths differ. The bank gets an empty
// file set, which is enough because the sound "tone" is a sine. A failed render is recorded as a
// test failure and yields an empty vector.
std::vector<float> motif_alone(const track::SongProgram& program, const std::string& motif,
                               const song::Tempo& tempo) {
    const MemorySamples no_files;
    const track::player::DocumentBank bank(program.document.sections, no_files);
    auto buffer = track::player::render_motif(bank, motif, "tone", tempo, std::nullopt);
    EXPECT_TRUE(buffer.has_value());
    return buffer ? *buffer : std::vector<float>{};
}

// The range is given in frames, while the samples are interleaved stereo, so frame f sits at 2f
// and 2f + 1. The range is cut at the end of the output, and an empty range gives 0.
float peak(const std::vector<float>& out, std::size_t from, std::size_t to) {
    float p = 0.0f;
    for (std::size_t i = 2 * from; i < 2 * to && i < out.size(); ++i)
        p = std::max(p, std::fabs(out[i]));
    return p;
}

TEST(SongPlayer, TheNextSongTakesOverAtTheExactEndFrameWithoutAGap) {
    const auto program = program_of(document(a_then_b));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    EXPECT_EQ(rig.player.current_song_name(), "a");
    // Covers both songs of four beats and another 4410 frames, a tenth of a second, in which the
    // silence after the program is checked.
    rig.play(8 * beat + 4410);
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front();

    EXPECT_TRUE(same_samples(rig.out, 0, song_alone(*program, "a", 4 * beat)));
    EXPECT_TRUE(same_samples(rig.out, 4 * beat, song_alone(*program, "b", 4 * beat)));
    EXPECT_NE(rig.left(4 * beat - 1), 0.0f);  // sounding up to the hand-over
    // One frame past the switch rather than on it, since a sine that starts at phase zero is 0 on
    // its first frame.
    EXPECT_NE(rig.left(4 * beat + 1), 0.0f);
    EXPECT_TRUE(silent(rig.out, 8 * beat, 8 * beat + 4410));

    rig.frame();
    EXPECT_FALSE(rig.player.is_playing());  // b has no jump: the program ended with it
    EXPECT_FALSE(rig.player.current_song_name());
}

// The count already includes the pass that is ending when the condition is tested: 1 and 2 pass
// the test "plays < 3" and jump, 3 fails it and the program ends. That makes three passes, or
// twelve beats.
TEST(SongPlayer, AJumpTakenWhilePlaysBelowThreePlaysTheSongThreeTimes) {
    const auto program = program_of(document(R"(
## loop

@layer la
@jump loop if plays < 3
)"));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(4 * beat);
    ASSERT_TRUE(rig.player.playback());
    EXPECT_EQ(rig.player.playback()->plays.at("loop"), 1u);  // counted as the end draws near
    rig.play(12 * beat + 4410);
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_TRUE(same_samples(rig.out, 0, repeated(song_alone(*program, "loop", 4 * beat), 3)));
    EXPECT_TRUE(silent(rig.out, 12 * beat, 12 * beat + 4410));
    rig.frame();
    EXPECT_FALSE(rig.player.is_playing());
}

// The jump goes to beat 2 of the same song, so after the first four beats the stretch from beat 2
// to beat 4 repeats. The song therefore has no end frame and no next song is prepared, which the
// loop below checks after each two beats.
TEST(SongPlayer, AnUnconditionalJumpBackIntoTheSongLoopsInsideTheMixer) {
    const auto program = program_of(document(R"(
## s

@layer la
@jump s 2
)"));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    for (int pass = 0; pass < 3; ++pass) {
        rig.play(2 * beat);
        EXPECT_FALSE(rig.player.is_preparing());
        EXPECT_FALSE(rig.player.playback()->song_end.has_value());
    }
    // Six beats played: the first pass of four, then two of the loop from beat 2.
    EXPECT_FLOAT_EQ(*rig.player.current_song_beat(), 4.0f);
    // The seventh beat played is the first of another round of the loop, so the song stands at 2 +
    // 1 = beat 3.
    rig.play(beat);
    EXPECT_NEAR(*rig.player.current_song_beat(), 3.0f, 1e-4);
    const auto alone = song_alone(*program, "s", 4 * beat);
    // The expected part starts at sample 2 * 2 * beat: two channels times two beats. It is the
    // second half of the song, which must follow directly on the first pass.
    EXPECT_TRUE(same_samples(rig.out, 4 * beat,
                             std::vector<float>(alone.begin() + 2 * 2 * beat, alone.end())));
    EXPECT_TRUE(rig.player.is_playing());
}

TEST(SongPlayer, SeededRandomConditionsRepeatOnEveryPlay) {
    // From seed 11 the draws are 0.001, 0.172, 0.071, 0.997: three jumps, then the end.
    const auto program = program_of(document(R"(
## r

@seed 11
@layer short
@jump r if random < 0.5
)"));
    std::vector<float> first;
    for (int run = 0; run < 2; ++run) {
        Rig<> rig;
        ASSERT_TRUE(rig.player.play(rig.sound, program));
        // Steps of 2205 frames are 50 ms each. Four plays of one beat are expected, so the second
        // half of the eight beats must be silent.
        rig.play(8 * beat, 2205);
        EXPECT_TRUE(same_samples(rig.out, 0, repeated(song_alone(*program, "r", beat), 4)));
        EXPECT_TRUE(silent(rig.out, 4 * beat, 8 * beat)) << "run " << run;
        if (run == 0)
            first = rig.out;
        else
            EXPECT_EQ(rig.out, first);
    }
}

TEST(Playback, ConditionsReadParametersPlaysAndTheRandomSource) {
    using track::multisong::Comparison;
    using track::multisong::Condition;
    track::player::Playback playback;
    // Both sets hold "mood" with different values to show which one is read. "depth" exists just
    // in the song's set, and "absent" in neither, where it reads as 0.
    const track::player::Params live = {{"mood", 2.0f}};
    const track::player::Params song = {{"mood", 9.0f}, {"depth", 0.5f}};
    struct Case {
        Condition condition;
        std::uint32_t plays;
        bool holds;
    };
    const Case cases[] = {
        {{track::multisong::ParamSource{"mood"}, Comparison::Equal, 2.0f}, 0, true},  // live wins
        {{track::multisong::ParamSource{"depth"}, Comparison::Greater, 0.25f}, 0, true},
        {{track::multisong::ParamSource{"absent"}, Comparison::Equal, 0.0f}, 0, true},
        {{track::multisong::PlaysSource{}, Comparison::Less, 3.0f}, 2, true},
        {{track::multisong::PlaysSource{}, Comparison::Less, 3.0f}, 3, false},
        {{track::multisong::PlaysSource{}, Comparison::NotEqual, 3.0f}, 3, false},
        {{track::multisong::PlaysSource{}, Comparison::GreaterEqual, 3.0f}, 3, true},
        {{track::multisong::PlaysSource{}, Comparison::LessEqual, 1.0f}, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playback.test_condition(c.condition, c.plays, live, song), c.holds);
    // Conditions on parameters and plays must leave the random state alone. Otherwise adding one
    // to a song would shift the draws of its later random conditions.
    EXPECT_EQ(playback.rng, track::player::initial_rng);  // none of these drew

    // Without a seed the draws start from 0x2545F491: 0.879, 0.545, 0.394, ...
    const Condition below_half{track::multisong::RandomSource{}, Comparison::Less, 0.5f};
    EXPECT_FALSE(playback.test_condition(below_half, 0, live, song));
    EXPECT_FALSE(playback.test_condition(below_half, 0, live, song));
    EXPECT_TRUE(playback.test_condition(below_half, 0, live, song));
    // Three tests of a random condition move the state by exactly three steps, whether or not the
    // condition held.
    EXPECT_EQ(playback.rng, track::player::xorshift32(track::player::xorshift32(
                                track::player::xorshift32(track::player::initial_rng))));
}

TEST(Playback, ParametersBindingsAndEntryTempo) {
    using track::player::Params;
    // The second set wins where both name a parameter: b becomes 5, while a and c are taken over
    // from the set that has them.
    EXPECT_EQ(track::player::effective_params({{"a", 1}, {"b", 2}}, {{"b", 5}, {"c", 6}}),
              (Params{{"a", 1}, {"b", 5}, {"c", 6}}));
    const song::note::VolumeBinding binding{"level", 2.0f};
    // The parameter is multiplied by the binding's factor, 0.3 * 2 = 0.6. The next two lines cover
    // the lower bound, where -1 * 2 gives 0 and not -2, and a parameter found in neither set,
    // which also gives silence.
    EXPECT_FLOAT_EQ(track::player::eval_volume_binding(binding, {{"level", 0.3f}}, {}), 0.6f);
    EXPECT_FLOAT_EQ(track::player::eval_volume_binding(binding, {}, {{"level", -1.0f}}), 0.0f);
    EXPECT_FLOAT_EQ(track::player::eval_volume_binding(binding, {}, {}), 0.0f);

    // A carried tempo takes the tempo the song being left reaches at the end of its ramp.
    const song::Tempo leaving{100.0f, 1.2f, 16.0f};
    // The song being left ends at 100 * 1.2 = 120 bpm, and 120 * 1.5 = 180. The 90 is the next
    // song's own tempo, which is used if the jump says nothing about tempo.
    EXPECT_FLOAT_EQ(track::player::entry_bpm(track::multisong::TempoCarry{1.5f}, 90, leaving),
                    180.0f);
    EXPECT_FLOAT_EQ(track::player::entry_bpm(track::multisong::TempoSet{70.0f}, 90, leaving), 70);
    EXPECT_FLOAT_EQ(track::player::entry_bpm(std::monostate{}, 90, leaving), 90.0f);
    // Values that would break the timing are raised to small positive bounds, so that no field of
    // the tempo is zero. NaN ends at the lower bound too, rather than passing through.
    const song::Tempo bounded = track::player::song_tempo(NAN, 0.0f, 0.0f);
    EXPECT_EQ(bounded, (song::Tempo{1.0f, 0.001f, 1.1920929e-7f}));
}

TEST(SongPlayer, ACarriedTempoEntersTheNextSongAtThatTempo) {
    const auto program = program_of(document(R"(
## a

@tempo 100 120
@layer la
@jump b tempo ×1.5

## b

@tempo 90
@layer lb
)"));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    const song::Tempo a_tempo = rig.player.tempo();
    EXPECT_FLOAT_EQ(a_tempo.bpm, 100.0f);
    EXPECT_FLOAT_EQ(a_tempo.end_ratio, 1.2f);
    // The song speeds up from 100 to 120 bpm, so its end cannot be counted in multiples of the
    // constant beat and is taken from the ramp.
    const std::uint64_t a_end = track::player::song_end_frame(a_tempo, 4.0f);
    rig.play(a_end + 4410);
    ASSERT_EQ(rig.player.current_song_name(), "b");
    EXPECT_FLOAT_EQ(rig.player.tempo().bpm, 180.0f);
    // The reference enters b by the same carried tempo. Its own 90 bpm would put the notes at
    // other frames.
    EXPECT_TRUE(same_samples(
        rig.out, a_end,
        song_alone(*program, "b", 4410, 0.0f, track::multisong::TempoCarry{1.5f}, a_tempo)));
}

// A stinger asked for exactly on a beat or bar waits for the next one: from beat 6 to 7, and from
// beat 8 to 12 with four beats to the bar. Just before the line, at 3.999, it still lands on 4. An
// immediate one keeps the current frame.
TEST(StingerStartFrame, LandsStrictlyAfterNowOnTheNextBeatOrBar) {
    const song::Tempo tempo{120.0f, 1.0f, 64.0f};
    struct Case {
        float at_beat;
        StingerAlignment alignment;
        float expected_beat;
    };
    const Case cases[] = {
        {5.5f, StingerAlignment::NextBar, 8.0f},   {8.0f, StingerAlignment::NextBar, 12.0f},
        {5.5f, StingerAlignment::NextBeat, 6.0f},  {6.0f, StingerAlignment::NextBeat, 7.0f},
        {0.0f, StingerAlignment::NextBar, 4.0f},   {3.999f, StingerAlignment::NextBar, 4.0f},
        {5.5f, StingerAlignment::Immediate, 5.5f},
    };
    for (const Case& c : cases) {
        // The tempo is constant here, so a beat number times the frames per beat gives the
        // position, with fractions of a frame cut off.
        const auto position = static_cast<std::uint64_t>(c.at_beat * beat);
        EXPECT_EQ(track::player::stinger_start_frame(position, tempo, c.alignment, 4.0f),
                  static_cast<std::uint64_t>(c.expected_beat * beat))
            << c.at_beat << " alignment " << static_cast<int>(c.alignment);
    }
    // Three beats to the bar.
    EXPECT_EQ(track::player::stinger_start_frame(4 * beat, tempo, StingerAlignment::NextBar, 3.0f),
              6 * beat);
    // A ramping tempo: the frame of the next beat follows the ramp.
    const song::Tempo ramp{60.0f, 2.0f, 8.0f};
    // The tempo doubles from 60 to 120 bpm over eight beats, so beats get shorter as the song goes
    // on. Both the position and the expected frame go through the tempo's own conversion.
    const std::uint64_t at = common::seconds_to_frames(ramp.seconds_at(2.5f));
    EXPECT_EQ(track::player::stinger_start_frame(at, ramp, StingerAlignment::NextBeat, 4.0f),
              common::seconds_to_frames(ramp.seconds_at(3.0f)));
}

// The song has a length but no layers, so whatever is heard comes from the stinger and can be
// compared with the motif alone.
TEST(SongPlayer, AStingerOnTheNextBarSoundsFromThatFrameAtFullLevel) {
    const auto program = program_of(document(R"(
## quiet

@length 16
)"));
    Rig<> rig;
    // Nothing plays yet: no stinger either.
    EXPECT_TRUE(rig.player.play_stinger(*program, "hit", "tone", StingerAlignment::Immediate,
                                        std::nullopt));
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(beat * 11 / 2);  // beat 5.5
    ASSERT_TRUE(
        rig.player.play_stinger(*program, "hit", "tone", StingerAlignment::NextBar, std::nullopt));
    // Moves on to beat 9.5, which leaves room after beat 8 for the motif's note of one beat.
    rig.play(4 * beat);
    const auto hit = motif_alone(*program, "hit", rig.player.tempo());
    ASSERT_FALSE(hit.empty());
    EXPECT_TRUE(silent(rig.out, 0, 8 * beat));
    EXPECT_TRUE(same_samples(rig.out, 8 * beat, hit));

    auto unknown = rig.player.play_stinger(*program, "nothing", "tone", StingerAlignment::Immediate,
                                           std::nullopt);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "unknown motif 'nothing'");
}

TEST(SongPlayer, SnapshotsAndVolumeBindingsSetLayerLevels) {
    const auto program = program_of(document(R"(
## v

@param level 0.25
@layer level

# Snapshots

## full

level 1

## silent

level 0
)"));
    Rig<> rig;
    // Without a song the call reports false and leaves the parameters unset, so the song below
    // starts from its own value of 0.25.
    EXPECT_FALSE(rig.player.apply_snapshot("full"));  // nothing plays
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(2 * beat);
    // Measures the second beat at a level of 0.25. This is the yardstick for the rest of the test:
    // at level 1 the same tone must peak four times as high.
    const float quarter = peak(rig.out, beat, 2 * beat);
    EXPECT_GT(quarter, 0.01f);
    EXPECT_NEAR(rig.player.layer_levels().at(0).peak, quarter, 1e-3);

    EXPECT_FALSE(rig.player.apply_snapshot("missing"));
    EXPECT_TRUE(rig.player.apply_snapshot("full"));
    EXPECT_EQ(rig.player.live_params().at("level"), 1.0f);
    // Two beats are played but just the second is measured, so a short change of gain after the
    // snapshot does not count.
    rig.play(2 * beat);
    EXPECT_NEAR(peak(rig.out, 3 * beat, 4 * beat), 4 * quarter, 1e-3);
    EXPECT_NEAR(rig.player.layer_levels().at(0).peak, 4 * quarter, 1e-3);

    // Live values outlive the song: the next play starts at full level.
    rig.player.stop();
    // A refused snapshot must not touch the live values. If it set the level to 0, the replay
    // below would be silent instead of four times the quarter level.
    EXPECT_FALSE(rig.player.apply_snapshot("silent"));
    EXPECT_TRUE(rig.player.layer_levels().empty());
    rig.out.clear();
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(beat);
    EXPECT_NEAR(peak(rig.out, 0, beat), 4 * quarter, 1e-3);

    // A layer's volume set by hand, until the binding is evaluated again.
    rig.player.set_layer_volume(0, 0.0f);
    // Pulls output without running a window frame in between, because an update would evaluate the
    // binding and overwrite the volume set by hand. The check then looks at the last 100 frames,
    // after any fade.
    rig.pull(beat);
    EXPECT_LT(peak(rig.out, 2 * beat - 100, 2 * beat), 1e-4f);
}

// An unknown target counts as the end of the program and not as an error, so nothing is reported.
// A target that exists but cannot be rendered does get reported, as
// RenderErrorsLeaveTheSongThatPlays shows.
TEST(SongPlayer, AJumpToASongThatDoesNotExistEndsTheProgram) {
    const auto program = program_of(document(R"(
## a

@layer la
@jump nowhere
)"));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(6 * beat);
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_TRUE(same_samples(rig.out, 0, song_alone(*program, "a", 4 * beat)));
    EXPECT_TRUE(silent(rig.out, 4 * beat, 6 * beat));
    EXPECT_FALSE(rig.player.is_playing());
}

TEST(SongPlayer, PauseHoldsThePositionAndTheAdvance) {
    const auto program = program_of(document(a_then_b));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(3 * beat + beat / 2);
    rig.player.pause();
    EXPECT_TRUE(rig.player.is_paused());
    const common::Duration held = rig.player.position();
    // Eight beats are longer than both songs need to finish, so a position or a jump that kept
    // running during the pause would show in the checks below.
    rig.play(8 * beat);
    EXPECT_EQ(rig.player.position(), held);
    EXPECT_EQ(rig.player.current_song_name(), "a");
    EXPECT_TRUE(rig.player.is_playing());  // paused counts as playing
    EXPECT_TRUE(silent(rig.out, 3 * beat + beat / 2, 11 * beat + beat / 2));

    rig.player.resume();
    rig.play(4 * beat);
    EXPECT_EQ(rig.player.current_song_name(), "b");
    // Cuts out the silent eight beats of the pause, from beat 3.5 to 11.5, and joins what was
    // heard on either side. The result must equal a and b played without a pause, up to 3.5 + 4 =
    // 7.5 beats.
    std::vector<float> heard(rig.out.begin(), rig.out.begin() + 2 * (3 * beat + beat / 2));
    heard.insert(heard.end(), rig.out.begin() + 2 * (11 * beat + beat / 2), rig.out.end());
    auto expected = song_alone(*program, "a", 4 * beat);
    const auto b = song_alone(*program, "b", 4 * beat);
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_TRUE(same_samples(
        heard, 0,
        std::vector<float>(expected.begin(), expected.begin() + 2 * (7 * beat + beat / 2))));
}

TEST(SongPlayer, PositionIsWhatHasBeenHeardLessTheOutputLatency) {
    const auto program = program_of(document(R"(
## a

@layer la
)"));
    // The output holds back 882 frames, which is 20 ms at 44100 frames per second, and the
    // position is the played frames less this amount.
    Rig<FixedBufferOutput> rig(882);  // 20 ms
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    EXPECT_EQ(rig.player.position(), 0ns);
    EXPECT_EQ(rig.player.current_song_beat(), 0.0f);
    rig.pull(441);
    // 441 frames are fewer than the latency, so the difference would be negative. The position
    // stays at 0 instead.
    EXPECT_EQ(rig.player.position(), 0ns);
    rig.pull(882);
    // Now 441 + 882 = 1323 frames were pulled, and less 882 that leaves 441 frames, or 10 ms. At
    // 120 bpm this is 0.02 of a beat.
    EXPECT_NEAR(common::to_seconds(rig.player.position()), 0.010, 1e-6);
    EXPECT_NEAR(*rig.player.current_song_beat(), 0.02f, 1e-5);

    // The latency is taken off after a seek as well: 1 s less 20 ms.
    ASSERT_TRUE(rig.player.seek(1s));
    EXPECT_NEAR(common::to_seconds(rig.player.position()), 0.980, 1e-6);
}

TEST(SongPlayer, ATransitionThatCannotRenderIsReportedOnceAndTheSwitchStillHappens) {
    const auto program = program_of(document(R"(
## a

@layer la
@jump b via missing sound tone

## b

@layer lb
)"));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(8 * beat);
    // Comparing the whole list also proves that the message came once, although many window frames
    // pass between the failure and the end of the song.
    EXPECT_EQ(rig.errors, std::vector<std::string>{"unknown motif 'missing'"});
    EXPECT_TRUE(same_samples(rig.out, 4 * beat, song_alone(*program, "b", 4 * beat)));
}

TEST(SongPlayer, TheTransitionOfTheEndJumpSoundsFromTheNextSongsFirstFrame) {
    const auto program = program_of(document(R"(
## a

@layer la
@jump quiet via hit sound tone

## quiet

@length 8
)"));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    // Read before playing on, since the transition is rendered at the tempo of the song being left
    // and the player reports the next song's tempo after the switch.
    const song::Tempo a_tempo = rig.player.tempo();
    rig.play(8 * beat);
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_TRUE(same_samples(rig.out, 4 * beat, motif_alone(*program, "hit", a_tempo)));
}

// Jumps at beats fire as the song passes them. The first names a marker that does not exist and
// stays unfired, the second is reached but its condition fails, and the third sits on the marker
// at beat 2 and is taken.
TEST(SongPlayer, JumpsAtBeatsAndMarkers) {
    const auto program = program_of(document(R"(
## m

@marker 2 half
@layer long
@jump-at lost quiet
@jump-at 1 quiet if plays > 0
@jump-at half quiet via hit sound tone

## quiet

@length 8
)"));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(2 * beat, beat);  // window frames at beats 0 and 1
    EXPECT_EQ(rig.player.current_song_name(), "m");
    // A jump whose beat has passed is marked as fired even though its condition did not hold, so
    // it is not tested again on later frames.
    EXPECT_EQ(rig.player.playback()->fired, (std::vector<bool>{false, true, false}));
    rig.play(beat, beat);  // the frame at beat 2 takes the jump at the marker
    EXPECT_EQ(rig.player.current_song_name(), "quiet");
    EXPECT_TRUE(rig.errors.empty());
    // The new song (silent) with the transition from its first frame.
    EXPECT_TRUE(same_samples(rig.out, 2 * beat,
                             motif_alone(*program, "hit", song::Tempo{120.0f, 1.0f, 8.0f})));
}

// The index counts the song's end jumps in document order. The calls cover an index past the last
// one, a jump whose transition cannot be rendered, and one whose condition would fail.
TEST(SongPlayer, TriggerJumpTakesAJumpByIndex) {
    const auto program = program_of(document(R"(
## a

@layer la
@jump b if plays > 5
@jump b via missing sound tone

## b

@seed 99
@layer lb
@jump a
)"));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(beat);

    auto beyond = rig.player.trigger_jump(rig.sound, 2);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().message(), "no jump at index 2");
    // Unlike at the end of a song, where a broken transition is reported and the switch still
    // happens, a jump asked for by hand fails as a whole and leaves the current song playing.
    auto broken = rig.player.trigger_jump(rig.sound, 1);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "unknown motif 'missing'");
    EXPECT_EQ(rig.player.current_song_name(), "a");  // plays on

    ASSERT_TRUE(rig.player.trigger_jump(rig.sound, 0));  // its condition is not tested
    EXPECT_EQ(rig.player.current_song_name(), "b");
    EXPECT_EQ(rig.player.playback()->rng, 99u);
    // Taken after the jump and before more output is pulled: it is the frame at which b begins.
    // The size is halved because each frame holds two samples.
    const std::size_t entered = rig.out.size() / 2;
    rig.play(beat);
    EXPECT_TRUE(same_samples(rig.out, entered, song_alone(*program, "b", beat)));
}

TEST(SongPlayer, RenderErrorsLeaveTheSongThatPlays) {
    const auto program = program_of(document(R"(
## a

@layer la
@jump broken

## broken

@layer ghost
)"));
    Rig<> rig;
    // A song that cannot be rendered must leave the player as it was, here without a song, instead
    // of half started.
    auto failed = rig.player.play_song_at(rig.sound, program, "broken", 0.0f);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "unknown layer 'ghost'");
    EXPECT_FALSE(rig.player.is_playing());
    EXPECT_FALSE(rig.player.current_song_name());
    EXPECT_EQ(rig.player.play_song_at(rig.sound, program, "none", 0.0f).error().message(),
              "unknown song 'none'");

    // The next song fails in the background: reported once, the song ends with its content.
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(6 * beat);
    EXPECT_EQ(rig.errors, std::vector<std::string>{"unknown layer 'ghost'"});
    EXPECT_TRUE(same_samples(rig.out, 0, song_alone(*program, "a", 4 * beat)));
    EXPECT_TRUE(silent(rig.out, 4 * beat, 6 * beat));
    EXPECT_FALSE(rig.player.is_playing());
}

TEST(SongPlayer, PlayStartsAtFullMasterVolumeAndKeepsTheSpeed) {
    const auto program = program_of(document(R"(
## a

@layer la
@jump-at 1 b

## b

@layer lb
)"));
    Rig<> rig;
    // A negative volume is held at 0. The play below then puts it back to 1, while the speed set
    // after it has to survive the jump to b.
    rig.player.set_master_volume(-3.0f);
    EXPECT_EQ(rig.player.master_volume(), 0.0f);
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    EXPECT_EQ(rig.player.master_volume(), 1.0f);
    rig.player.set_speed(2.0f);
    // At double speed the first step of one beat's frames moves the song two beats on, so the next
    // window frame finds it past beat 1 and takes the jump.
    rig.play(2 * beat, beat);
    ASSERT_EQ(rig.player.current_song_name(), "b");
    // The song entered by the jump keeps the speed: one beat of the song per half a beat heard.
    const common::Duration before = rig.player.position();
    rig.pull(beat);
    EXPECT_NEAR(common::to_seconds(rig.player.position() - before), 1.0, 0.05);
}

TEST(SongPlayer, ATempoBoundToAParameterSetsTheSpeedForItsSongOnly) {
    const auto program = program_of(document(R"(
## bound

@tempo param pace
@param pace 2
@layer long
@jump free

## free

@layer long
)"));
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    rig.play(beat);  // half a second heard: a second of the song
    EXPECT_NEAR(common::to_seconds(rig.player.position()), 1.0, 0.05);
    // Five beats' worth of frames have been pulled by then, which at double speed covers ten beats
    // of song. That is past the eight beats of "bound", so "free" has taken over.
    rig.play(4 * beat);
    ASSERT_EQ(rig.player.current_song_name(), "free");
    rig.frame();
    const common::Duration before = rig.player.position();
    rig.pull(beat);
    // Back at normal speed, a beat's frames move the song by the half second they last. A speed
    // left over from "bound" would give 1.0.
    EXPECT_NEAR(common::to_seconds(rig.player.position() - before), 0.5, 0.05);
}

TEST(SongPlayer, StoppingOrReplayingWhileTheNextSongRendersDropsItsResult) {
    const auto program = program_of(document(R"(
## a

@layer short
@jump b

## b

@layer long
)"));
    Rig<> rig;
    // Each round replaces a playback whose preparation of b may be running or already finished.
    // Neither its song nor its errors may reach the next playback.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rig.player.play(rig.sound, program));
        // Within half a second of a's end: the preparation starts (planning b is quick, so it
        // may have finished already).
        ASSERT_TRUE(rig.player.update(rig.sound));
    }
    rig.player.stop();
    EXPECT_FALSE(rig.player.is_preparing());
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    // The last play must still reach b by its own preparation, which shows that dropping the
    // earlier ones does not block a later one.
    rig.play(4 * beat);
    EXPECT_EQ(rig.player.current_song_name(), "b");
    EXPECT_TRUE(rig.errors.empty());
}  // the player goes with a preparation possibly still running

}  // namespace
}  // namespace player_test
