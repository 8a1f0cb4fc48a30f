// A listener at the controls for a while: a player on a real-time output, pulled on its own
// thread at a device's pace, while this thread plays, pauses, seeks anywhere, changes the speed
// and the volume, fires stingers, jumps, reloads changed versions of the document and stops, in
// a random order from a fixed seed. Whatever the order, nothing fails but what may fail, the
// output stays finite, the position stays in the song, the audio thread neither allocates nor
// frees, and the player still plays afterwards. TALLOWHORN_STRESS_SECONDS sets how long (5 s
// unless set; the thread-sanitizer run takes a minute).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/system/offline_output.hpp"
#include "engine/system/sound_system.hpp"
#include "engine/track/player/song_player.hpp"
#include "platform/resample/variable_resampler.hpp"
#include "tests/common/allocation_counter.hpp"
#include "tests/engine/track/player/memory_samples.hpp"
#include "tests/engine/track/player/player_rig.hpp"

namespace player_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using track::player::StingerAlignment;

constexpr unsigned rate = 44100;
constexpr float fastest = 4.0f;
// Longer than any song of the document below, echo tails included (120 bpm: a beat is 0.5 s).
constexpr double longest_song_seconds = 6.0;

// Three songs with jumps, a transition, a stinger-able sound and an echoed layer; `version`
// moves a few notes, as an edit of the document would.
std::string stress_document(int version) {
    return fmt::format(R"(# Songs

## intro

@layer echoed
@layer pad
@jump-at 3 verse via hit sound tone
@jump verse

## verse

@param level 0.25
@layer looped
@layer level
@jump chorus

## chorus

@layer hall
@layer pad
@jump chorus 1
@jump intro

# Layers

## echoed

@effect echo 0.03 0.6 0.5
tone 0 {} 1
tone 1.5 4 0.5
tone 2.5 7 0.25

## pad

tone 0 0 0.5
tone 2 {} 1

## looped

@loop 1.5 skip 0.5
tone 0 0 0.25
tone 0.5 5 0.5

## level

@volume param level
tone 0 {} 4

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
)",
                       version % 5, 12 - version % 3, version % 7);
}

double stress_seconds() {
    const char* set = std::getenv("TALLOWHORN_STRESS_SECONDS");
    if (set == nullptr) return 5.0;
    const double seconds = std::atof(set);
    return seconds > 0.0 ? seconds : 5.0;
}

// The audio thread: pulls blocks of a few hundred frames at the device's pace (never bursting
// to catch up) and checks every sample, counting its own allocations and frees.
class Puller {
public:
    explicit Puller(engine::system::OfflineOutput& device)
        : device_(device), thread_([this] { run(); }) {}
    ~Puller() { finish(); }
    Puller(const Puller&) = delete;
    Puller& operator=(const Puller&) = delete;

    void finish() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

    std::uint64_t frames() const { return frames_.load(); }
    std::uint64_t loud_frames() const { return loud_frames_.load(); }
    std::uint64_t non_finite() const { return non_finite_.load(); }
    std::size_t allocations() const { return allocations_.load(); }
    std::size_t frees() const { return frees_.load(); }

private:
    void run() {
        std::vector<float> block(2 * 576);
        Clock::time_point next = Clock::now();
        std::uint32_t sizes = 0;
        allocation_watch::AllocationWatch watch;
        while (!stop_.load()) {
            // 192, 320, 448 and 576 frames in turn, as devices differ.
            const std::size_t n = 192 + 128 * (sizes++ % 4);
            const std::span<float> out(block.data(), 2 * n);
            device_.render(out);
            std::uint64_t non_finite = 0;
            bool loud = false;
            for (const float s : out) {
                if (!std::isfinite(s)) ++non_finite;
                loud = loud || s != 0.0f;
            }
            if (non_finite > 0) non_finite_.fetch_add(non_finite);
            if (loud) loud_frames_.fetch_add(n);
            frames_.fetch_add(n);
            allocations_.store(allocation_watch::allocations);
            frees_.store(allocation_watch::frees);
            next += std::chrono::microseconds(n * 1'000'000 / rate);
            const Clock::time_point now = Clock::now();
            if (next < now - 50ms) next = now;
            std::this_thread::sleep_until(next);
        }
    }

    engine::system::OfflineOutput& device_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> frames_{0};
    std::atomic<std::uint64_t> loud_frames_{0};
    std::atomic<std::uint64_t> non_finite_{0};
    std::atomic<std::size_t> allocations_{0};
    std::atomic<std::size_t> frees_{0};
    std::thread thread_;
};

enum class Op {
    Play,
    PlaySong,
    Pause,
    Resume,
    Seek,
    Speed,
    Volume,
    Stinger,
    Jump,
    Reload,
    StopAndPlay,
    Update,
};
constexpr int op_count = static_cast<int>(Op::Update) + 1;

std::size_t jumps_of_current_song(const track::player::SongPlayer& player) {
    const track::player::Playback* playback = player.playback();
    if (playback == nullptr) return 0;
    const auto* song =
        track::multisong::resolve_song(playback->program->document.sections, playback->song);
    return song == nullptr ? 0 : song->jumps.size();
}

TEST(PlayerStress, RandomControlsAgainstARealTimeOutput) {
    {
        // The counter must be live in this program, or the check below proves nothing.
        allocation_watch::AllocationWatch watch;
        auto probe = std::make_unique<int>(1);
        EXPECT_EQ(allocation_watch::allocations, 1u);
    }
    std::vector<std::shared_ptr<const track::SongProgram>> versions;
    for (int v = 0; v < 4; ++v) {
        versions.push_back(program_of(stress_document(v)));
        ASSERT_TRUE(versions.back());
    }
    const std::vector<std::string> songs = {"intro", "verse", "chorus"};

    auto made = std::make_unique<engine::system::OfflineOutput>(rate, 2, true);
    engine::system::OfflineOutput& device = *made;
    engine::system::SoundSystem sound(
        [&]() -> std::expected<std::unique_ptr<engine::system::OutputDevice>, common::TextError> {
            return std::move(made);
        },
        platform::resample::converters());
    ASSERT_TRUE(sound.has_backend());
    track::player::SongPlayer player(std::make_shared<MemorySamples>());
    std::shared_ptr<const track::SongProgram> program = versions[0];

    std::vector<std::string> unexpected;
    auto expect_ok = [&](const char* what, const auto& result) {
        if (!result) unexpected.push_back(fmt::format("{}: {}", what, result.error().message()));
    };
    // The only error an update may give under load.
    auto update = [&] {
        auto updated = player.update(sound);
        if (!updated && updated.error().message() != "rendering cannot keep up")
            unexpected.push_back("update: " + updated.error().message());
    };

    Puller puller(device);
    std::mt19937 random(20261218);
    auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };

    // The position may run ahead of the last place set (a play, jump, seek or reload) by what
    // the output has pulled since, at the fastest speed.
    double placed_at = 0.0;
    std::uint64_t placed_frames = 0;
    auto placed = [&](double seconds) {
        placed_at = seconds;
        placed_frames = puller.frames();
    };
    std::size_t operations = 0;
    std::size_t reloads = 0;
    std::size_t position_faults = 0;
    std::string first_position_fault;

    const auto budget = std::chrono::duration<double>(stress_seconds());
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(budget);
    expect_ok("play", player.play(sound, program));
    placed(0.0);
    while (Clock::now() < end) {
        const Op op = static_cast<Op>(pick(op_count));
        switch (op) {
            case Op::Play:
                expect_ok("play", player.play_at(sound, program, uniform(0.0f, 4.0f)));
                placed(longest_song_seconds);
                break;
            case Op::PlaySong:
                expect_ok("play song",
                          player.play_song_at(sound, program, songs[pick(songs.size())],
                                              uniform(0.0f, 3.0f)));
                placed(longest_song_seconds);
                break;
            case Op::Pause:
                player.pause();
                break;
            case Op::Resume:
                player.resume();
                break;
            case Op::Seek: {
                // Anywhere, past the end too.
                const double to = uniform(0.0f, 12.0f);
                expect_ok("seek", player.seek(std::chrono::duration_cast<common::Duration>(
                                      std::chrono::duration<double>(to))));
                placed(std::max(to, longest_song_seconds));
                break;
            }
            case Op::Speed:
                player.set_speed(uniform(0.25f, fastest));
                break;
            case Op::Volume:
                player.set_master_volume(uniform(0.0f, 2.0f));
                break;
            case Op::Stinger: {
                const StingerAlignment alignments[] = {StingerAlignment::Immediate,
                                                       StingerAlignment::NextBeat,
                                                       StingerAlignment::NextBar};
                expect_ok("stinger", player.play_stinger(*program, "hit", "tone",
                                                         alignments[pick(3)], std::nullopt));
                break;
            }
            case Op::Jump: {
                // One index past the song's jumps is refused, and nothing changes.
                const std::size_t jumps = jumps_of_current_song(player);
                const std::size_t index = pick(jumps + 1);
                const bool playing = player.playback() != nullptr;
                auto jumped = player.trigger_jump(sound, index);
                if (!playing || index < jumps) {
                    expect_ok("jump", jumped);
                } else if (jumped ||
                           jumped.error().message() != fmt::format("no jump at index {}", index)) {
                    unexpected.push_back(fmt::format("jump {} of {}: not refused", index, jumps));
                }
                placed(longest_song_seconds);
                break;
            }
            case Op::Reload: {
                program = versions[(++reloads) % versions.size()];
                expect_ok("reload", player.reload(sound, program));
                for (int i = 0; i < 5 && player.reload_pending(); ++i) {
                    update();
                    std::this_thread::sleep_for(2ms);
                }
                placed(longest_song_seconds);
                break;
            }
            case Op::StopAndPlay:
                player.stop();
                update();
                expect_ok("play after stop", player.play(sound, program));
                placed(0.0);
                break;
            case Op::Update:
                break;
        }
        update();
        ++operations;

        const double position = common::to_seconds(player.position());
        const double ahead =
            static_cast<double>(puller.frames() - placed_frames) * fastest / rate + 0.5;
        const std::optional<float> beat = player.current_song_beat();
        if (!std::isfinite(position) || position < 0.0 || position > placed_at + ahead ||
            (beat && !std::isfinite(*beat))) {
            if (position_faults++ == 0)
                first_position_fault =
                    fmt::format("after operation {} ({}): position {} s, at most {} s", operations,
                                static_cast<int>(op), position, placed_at + ahead);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + pick(8)));
    }

    // Still a player: from the start at speed 1, it sounds again.
    player.stop();
    player.set_speed(1.0f);
    player.set_master_volume(1.0f);
    expect_ok("final play", player.play(sound, program));
    const std::uint64_t loud_before = puller.loud_frames();
    const Clock::time_point patience = Clock::now() + 20s;
    while (puller.loud_frames() == loud_before && Clock::now() < patience) {
        update();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(puller.loud_frames(), loud_before) << "silent after the stress";
    player.stop();
    puller.finish();

    EXPECT_TRUE(unexpected.empty())
        << unexpected.size() << " unexpected errors, the first: " << unexpected.front();
    EXPECT_EQ(position_faults, 0u) << first_position_fault;
    EXPECT_EQ(puller.non_finite(), 0u);
    EXPECT_EQ(puller.allocations(), 0u);
    EXPECT_EQ(puller.frees(), 0u);
    EXPECT_GT(operations, 20u);
    EXPECT_GT(reloads, 0u);
    EXPECT_GT(puller.frames(), static_cast<std::uint64_t>(budget.count() * rate / 4));
    RecordProperty("operations", static_cast<int>(operations));
}

}  // namespace
}  // namespace player_test
