// The next song's preparation: its one-message channel, its threads, and the hand-over while a
// separate thread pulls the output as the audio device would.

#include "engine/track/player/next_song.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/memory_limit.hpp"
#include "engine/track/player/render_pool.hpp"
#include "tests/common/threads.hpp"
#include "tests/engine/track/player/player_rig.hpp"

namespace player_test {
namespace {

// Two layers of two beats a fifth apart on the sound "tone", to go under "# Layers".
const std::string fifths = R"(
## la

tone 0 0 2

## lb

tone 0 7 2
)";

const std::string two_songs = "# Songs\n" + a_then_b + R"(@jump a if plays < 2

# Layers
)" + fifths + R"(
# Sounds

## tone

sine 1
@volume 0.5
)";

TEST(OneShot, DeliversOneValueOrReportsASenderThatLeftWithout) {
    using Status = track::player::OneShotReceiver<int>::Status;
    std::optional<int> got;
    {
        auto [sender, receiver] = track::player::one_shot_channel<int>();
        EXPECT_EQ(receiver.try_receive(got), Status::Pending);
        std::jthread thread([sender = std::move(sender)]() mutable { sender.send(7); });
        EXPECT_EQ(receiver.receive(got), Status::Received);
        EXPECT_EQ(got, 7);
        EXPECT_EQ(receiver.try_receive(got), Status::Closed);  // taken already
    }
    {
        auto [sender, receiver] = track::player::one_shot_channel<int>();
        std::jthread thread([sender = std::move(sender)] {});
        got.reset();
        EXPECT_EQ(receiver.receive(got), Status::Closed);
        EXPECT_FALSE(got);
    }
    {
        // The receiver may go first; the sender still delivers into the shared state.
        auto [sender, receiver] = track::player::one_shot_channel<std::vector<float>>();
        { auto dropped = std::move(receiver); }
        sender.send(std::vector<float>(1000, 1.0f));
    }
}

TEST(PrepareNextSong, RendersTheTargetInItsEntryTempoWithTheTransition) {
    const auto program = program_of(two_songs + R"(
# Motifs

## fill

0 0 1
)");
    track::player::PreparationRequest request;
    request.program = program;
    request.samples = std::make_shared<const MemorySamples>();
    request.jump.target = "b";
    request.jump.tempo = track::multisong::TempoSet{60.0f};
    request.jump.via = track::multisong::JumpTransition{"fill", "tone"};
    request.leaving_tempo = song::Tempo{120.0f, 1.0f, 2.0f};
    auto prepared = track::player::prepare_next_song(request);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->song.song.tempo.bpm, 60.0f);
    ASSERT_EQ(prepared->song.streams.size(), 1u);
    EXPECT_EQ(prepared->song.streams[0]->frames(), 88200u);  // two beats at 60 bpm
    EXPECT_EQ(prepared->transition.size(), 2u * 22050);      // one beat at the tempo left
    EXPECT_FALSE(prepared->transition_error);

    request.jump.via = track::multisong::JumpTransition{"none", "tone"};
    prepared = track::player::prepare_next_song(request);
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->transition.empty());
    EXPECT_EQ(prepared->transition_error->message(), "unknown motif 'none'");

    request.jump.target = "c";
    EXPECT_EQ(track::player::prepare_next_song(request).error().message(), "unknown song 'c'");
}

TEST(PreparationThreads, ResultsArriveAndAbandonedThreadsFinishOnTheirOwn) {
    const auto program = program_of(two_songs);
    track::player::PreparationThreads threads;
    track::player::PreparationRequest request;
    request.program = program;
    request.samples = std::make_shared<const MemorySamples>();
    request.jump.target = "b";
    auto awaited = threads.start(request);
    ASSERT_TRUE(awaited);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(threads.start(request));  // dropped unread
    std::optional<track::player::PreparationResult> result;
    EXPECT_EQ(awaited->receive(result),
              track::player::OneShotReceiver<track::player::PreparationResult>::Status::Received);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->song.song.layers.at(0).name, "lb");
    threads.reap();
    EXPECT_LE(threads.count(), 4u);
}  // joins the rest

TEST(HandOver, FollowsTheProgramWhileAnotherThreadPullsTheOutput) {
    // The output is pulled on a thread of its own, as the device does, while this thread runs
    // the window's frames; the program is a, b, a, b and then ends.
    const auto program = program_of(two_songs);
    Rig<> rig;
    ASSERT_TRUE(rig.player.play(rig.sound, program));
    std::atomic<bool> done{false};
    std::atomic<std::size_t> pulled{0};
    std::jthread audio([&] {
        std::vector<float> block(2 * 256);
        while (!done.load()) {
            rig.device->render(block);
            pulled.fetch_add(256);
            std::this_thread::yield();
        }
    });
    std::vector<std::string> songs;
    while (rig.player.is_playing()) {
        auto updated = rig.player.update(rig.sound);
        EXPECT_TRUE(updated) << updated.error().message();
        if (auto name = rig.player.current_song_name();
            name && (songs.empty() || songs.back() != *name))
            songs.push_back(*name);
        (void)rig.player.layer_levels();
        (void)rig.player.current_subtitle();
        std::this_thread::yield();
    }
    done = true;
    audio.join();
    EXPECT_EQ(songs, (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_GE(pulled.load(), 4u * 44100);
}

using test_threads::thread_count;

TEST(PreparationThreads, TheNextSongRendersOnThePoolWhileThePreparationWaits) {
    std::string text = "# Songs\n## a\n@layer l0\n@jump b\n## b\n";
    for (int i = 0; i < 300; ++i) text += "@layer l" + std::to_string(i) + "\n";
    text += "# Layers\n";
    for (int i = 0; i < 300; ++i)
        text += "## l" + std::to_string(i) + "\ntone 0 " + std::to_string(i % 12) + " 1\n";
    text += "# Sounds\n## tone\nsine 1\n";
    const auto program = program_of(text);
    ASSERT_TRUE(program);
    track::player::PreparationRequest request;
    request.program = program;
    request.samples = std::make_shared<const MemorySamples>();
    request.jump.target = "b";

    const std::size_t workers = track::player::RenderPool::shared().worker_count();
    const std::size_t before = thread_count();
    track::player::PreparationThreads threads;
    auto receiver = threads.start(request);
    ASSERT_TRUE(receiver);
    std::optional<track::player::PreparationResult> result;
    std::size_t most = 0;
    using Status = track::player::OneShotReceiver<track::player::PreparationResult>::Status;
    while (receiver->try_receive(result) == Status::Pending) most = std::max(most, thread_count());
    // The preparation's own thread and nothing else: the layers go to the pool's workers.
    EXPECT_LE(most, before + 1) << workers << " workers";
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->song.streams.size(), 300u);
}

TEST(SongTooBigForMemory, StreamedItPlaysInTheMemoryItHas) {
    // 32 seconds of loop would need 11.6 MB as a whole buffer; streamed it needs a second ahead.
    const auto program = program_of(R"(
# Songs
## b
@layer lb
@layer big
# Layers
## lb
tone 0 7 2
## big
@loop 64
# Sounds
## tone
sine 1
)");
    const common::MemoryLimitOverride limit(5'000'000);
    Rig<> rig;
    ASSERT_TRUE(rig.player.play_song_at(rig.sound, program, "b", 0.0f));
    rig.play(44100);
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_TRUE(rig.player.is_playing());
}

TEST(SongTooBigForMemory, NeitherEnteredNorPreparedAndThePlayingSongGoesOn) {
    // Rendered whole, as before streaming.
    const WholeBuffers whole;
    // Song b holds a 32-second loop, 1,411,200 frames of 8 bytes: more than the 5 MB allowed.
    // Song a fits.
    const auto program = program_of("# Songs\n" + a_then_b + R"(@layer big
# Layers
)" + fifths + R"(
## big
@loop 64
# Sounds
## tone
sine 1
)");
    const std::string message = "song 'b' needs 11.6 MB of sample memory; this machine has 5.0 MB";
    const common::MemoryLimitOverride limit(5'000'000);
    {
        Rig<> rig;
        auto entered = rig.player.play_song_at(rig.sound, program, "b", 0.0f);
        ASSERT_FALSE(entered);
        EXPECT_EQ(entered.error().message(), message);
        EXPECT_FALSE(rig.player.is_playing());
    }
    {
        Rig<> rig;
        ASSERT_TRUE(rig.player.play(rig.sound, program));
        const std::vector<float> alone = song_alone(*program, "a", 3 * 44100);
        rig.play(3 * 44100);
        // The preparation's error is reported; song a plays to its end and the program stops.
        EXPECT_THAT(rig.errors, testing::ElementsAre(message));
        EXPECT_TRUE(same_samples(rig.out, 0, alone));
        EXPECT_FALSE(rig.player.is_playing());
    }
}

}  // namespace
}  // namespace player_test
