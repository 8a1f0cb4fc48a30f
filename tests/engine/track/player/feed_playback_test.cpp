// Songs played through block feeds sound exactly as songs rendered whole: the same program, with
// jumps, transitions, a self-looping song, a looping layer, effects with long memories, stingers,
// snapshots and seeks both ways, is played once from whole buffers and once from feeds of several
// block sizes, and the outputs must agree frame for frame. The mixer reading feeds allocates
// nothing on the audio thread, nor does the rest of the device's callback around it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/system/offline_output.hpp"
#include "engine/system/sound_system.hpp"
#include "engine/track/mixer/master_mix.hpp"
#include "engine/track/player/feed_pool.hpp"
#include "engine/track/player/song_mixer.hpp"
#include "platform/resample/variable_resampler.hpp"
#include "tests/common/allocation_watch.hpp"
#include "tests/engine/track/player/player_rig.hpp"

namespace player_test {
namespace {

using namespace std::chrono_literals;
using track::player::StingerAlignment;

// At 120 bpm a beat is 22050 frames. The intro jumps at beat 3 with a transition into the verse,
// which hands over at its end to the chorus; the chorus loops back to beat 1 by itself.
const std::string program_text = R"(# Songs

## intro

@layer echoed
@layer pad
@jump-at 3 verse via hit sound tone

## verse

@param level 0.25
@layer looped
@layer level
@jump chorus

## chorus

@layer hall
@layer pad
@jump chorus 1

# Layers

## echoed

@effect echo 0.03 0.6 0.5
tone 0 0 1
tone 1.5 4 0.5
tone 2.5 7 0.25

## pad

@effect compressor 0.1 6 0.001 0.2
tone 0 0 0.5
tone 2 12 1

## looped

@loop 1.5 skip 0.5 @pan 0.3
tone 0 0 0.25
tone 0.5 5 0.5
tone 1 9 0.25

## level

@volume param level
tone 0 0 4

## hall

@effect reverb 0.6 0.7 0.4 0.02
tone 0 0 0.5
tone 2.5 3 0.25

# Sounds

## tone

sine 1
@volume 0.5

# Motifs

## hit

0 12 1

# Snapshots

## full

level 1
)";

// The program played by a caller faster than real time, as `render` plays it: a window frame,
// the blocks awaited, a pull. Stingers, a snapshot and seeks come between pulls.
std::vector<float> play_script(const track::SongProgram& program_value) {
    const auto program = std::make_shared<const track::SongProgram>(program_value);
    Rig<> rig;
    EXPECT_TRUE(rig.player.play(rig.sound, program));
    auto play = [&](std::size_t frames) {
        while (frames > 0) {
            rig.frame();
            const std::size_t n = std::min<std::size_t>(frames, 2205);
            rig.player.await_blocks(n);
            rig.pull(n);
            frames -= n;
        }
    };
    play(30000);
    EXPECT_TRUE(
        rig.player.play_stinger(*program, "hit", "tone", StingerAlignment::NextBeat, std::nullopt));
    play(60000);  // the jump at beat 3 into the verse
    EXPECT_TRUE(rig.player.apply_snapshot("full"));
    play(100000);  // the verse's end and the hand-over to the chorus
    play(120000);  // the chorus and its first loop back
    EXPECT_EQ(rig.player.current_song_name(), "chorus");
    EXPECT_TRUE(rig.player.seek(300ms));  // back
    play(30000);
    EXPECT_TRUE(rig.player.seek(1700ms));  // ahead, across the loop's trigger
    play(60000);
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front();
    return rig.out;
}

class FeedPlayback : public testing::TestWithParam<std::size_t> {};

TEST_P(FeedPlayback, SoundsAsTheWholeBuffersFrameForFrame) {
    const auto program = program_of(program_text);
    ASSERT_TRUE(program);
    std::vector<float> whole;
    {
        const WholeBuffers reference;
        whole = play_script(*program);
    }
    const StreamSettingsOverride fed({.block_frames = GetParam(), .whole_buffers = false});
    const std::vector<float> streamed = play_script(*program);
    ASSERT_EQ(streamed.size(), whole.size());
    EXPECT_TRUE(same_samples(streamed, 0, whole));
    // Not silence compared with silence: every song sounded.
    EXPECT_FALSE(silent(whole, 0, whole.size() / 2));
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, FeedPlayback, testing::Values(61, 509, 4096));

// A layer whose blocks cannot be allocated plays silence and the player says so, once for each
// song it happens to, the song that leaves included.
TEST(FeedPlaybackOutOfMemory, EachSongWhoseLayerFailedIsToldOnce) {
    const auto program = program_of("# Songs\n" + a_then_b + R"(
# Layers

## la

tone 0 0 1

## lb

tone 0 7 2

# Sounds

## tone

sine 1
)");
    ASSERT_TRUE(program);
    // An odd block size, so that no other allocation has the size of a block's storage.
    constexpr std::size_t block_frames = 1237;
    const StreamSettingsOverride fed({.block_frames = block_frames, .whole_buffers = false});
    allocation_watch::refused_size = 2 * block_frames * sizeof(float);
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    for (int i = 0; i < 30 && rig.player.is_playing(); ++i) {
        rig.frame();
        rig.player.await_blocks(4410);
        rig.pull(4410);
    }
    allocation_watch::refused_size = 0;
    EXPECT_EQ(rig.errors, (std::vector<std::string>{"out of memory while rendering song 'a'",
                                                    "out of memory while rendering song 'b'"}));
    EXPECT_FALSE(rig.player.take_failure());
    EXPECT_TRUE(silent(rig.out, 0, rig.out.size()));
    EXPECT_GE(rig.out.size(), 2u * 66150);  // both songs' 1.5 s were played through
}

// A song's mixer built as the player builds it, reading feeds on this thread as the audio thread
// would, with the pool rendering ahead.
struct FedSong {
    FedSong(const track::SongProgram& program, const std::string& name) {
        const MemorySamples no_files;
        auto rendered =
            track::player::render_song(program, name, {}, {}, {}, std::nullopt, no_files, false);
        EXPECT_TRUE(rendered);
        const auto* song = track::multisong::resolve_song(program.document.sections, name);
        built.emplace(track::player::build_song_mixer(program, name, *song, std::move(*rendered),
                                                      0.0f, {}, 1.0f, {}));
    }
    void await(std::uint64_t frames) {
        track::player::FeedPool::shared().await(built->state.feeds, frames);
    }
    std::optional<track::player::SongMixer> built;
};

TEST(FeedPlaybackOnTheAudioThread, NeitherAllocatesNorFreesThroughLoopsAndSeeks) {
    const auto program = program_of(program_text);
    ASSERT_TRUE(program);
    FedSong chorus(*program, "chorus");
    track::mixer::MasterMix& mix = chorus.built->mix;
    ASSERT_EQ(chorus.built->state.feeds.size(), 2u);
    std::vector<float> block(2 * 1024);
    std::size_t allocations = 0;
    std::size_t frees = 0;
    auto pull = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            chorus.await(4096);
            allocation_watch::AllocationWatch watch;
            EXPECT_EQ(mix.fill(block), block.size());
            allocations += allocation_watch::allocations;
            frees += allocation_watch::frees;
        }
    };
    pull(250);  // past the loop's trigger at two seconds, twice
    {
        allocation_watch::AllocationWatch watch;
        ASSERT_TRUE(mix.try_seek(500ms));
        allocations += allocation_watch::allocations;
        frees += allocation_watch::frees;
    }
    pull(20);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(mix.shared()->starved_count(), 0u);
}

// The device's whole callback: the output mixer, the song's sink and the platform's rate
// converter (speed 1.5 at 48 kHz, so that it runs), through pauses, seeks both ways and past
// the end, speed changes, a stinger, a jump, a reload and the hand-overs between songs.
TEST(FeedPlaybackOnTheAudioThread, TheWholeDeviceCallbackNeitherAllocatesNorFrees) {
    const auto program = program_of(program_text);
    ASSERT_TRUE(program);
    auto made = std::make_unique<engine::system::OfflineOutput>(48000, 2, false);
    engine::system::OfflineOutput& device = *made;
    engine::system::SoundSystem sound(
        [&]() -> std::expected<std::unique_ptr<engine::system::OutputDevice>, common::TextError> {
            return std::move(made);
        },
        platform::resample::converters());
    track::player::SongPlayer player(std::make_shared<MemorySamples>());
    player.set_speed(1.5f);
    ASSERT_TRUE(player.play(sound, program));

    std::vector<float> block(2 * 700);
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t loud_blocks = 0;
    std::size_t paused_loud_blocks = 0;
    auto play = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            auto updated = player.update(sound);
            ASSERT_TRUE(updated) << updated.error().message();
            auto awaited = player.await_next_song();
            ASSERT_TRUE(awaited) << awaited.error().message();
            player.await_blocks(4096);
            {
                allocation_watch::AllocationWatch watch;
                device.render(block);
                allocations += allocation_watch::allocations;
                frees += allocation_watch::frees;
            }
            const bool loud =
                std::any_of(block.begin(), block.end(), [](float s) { return s != 0.0f; });
            loud_blocks += loud ? 1 : 0;
            if (player.is_paused() && loud) ++paused_loud_blocks;
        }
    };
    play(60);  // into the intro's transition to the verse
    player.pause();
    play(10);
    player.resume();
    play(20);
    ASSERT_TRUE(player.seek(300ms));  // back
    play(20);
    player.set_speed(0.75f);
    play(20);
    player.set_speed(1.0f);  // 44.1 kHz songs on a 48 kHz device: still converted
    play(20);
    ASSERT_TRUE(
        player.play_stinger(*program, "hit", "tone", StingerAlignment::Immediate, std::nullopt));
    player.set_speed(2.0f);
    play(60);  // the verse's end and the hand-over to the chorus
    ASSERT_EQ(player.current_song_name(), "chorus");
    ASSERT_TRUE(player.trigger_jump(sound, 0));  // the chorus again, from beat 1
    play(20);
    ASSERT_TRUE(player.reload(sound, program_of(program_text)));
    play(20);
    ASSERT_TRUE(player.seek(std::chrono::seconds(30)));  // past the end: the next pass takes over
    player.set_speed(1.5f);
    play(40);

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(player.current_song_name(), "chorus");
    EXPECT_EQ(paused_loud_blocks, 0u);
    EXPECT_GT(loud_blocks, 200u);
}

}  // namespace
}  // namespace player_test
