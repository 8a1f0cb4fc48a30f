// Streaming playback of the reference song through an output without a device: the time from
// `play` to the first block of sound (target at most 50 ms), and the time from a seek to the
// first block at the new place (target at most 100 ms): from 0:10 to 4:00, then back to 1:00,
// pulled as `render` pulls and as a device pulls (where the feeds scout ahead while they wait).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/system/offline_output.hpp"
#include "engine/system/sound_system.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/player/song_player.hpp"
#include "platform/decode/file_samples.hpp"
#include "platform/resample/variable_resampler.hpp"

namespace {

const std::filesystem::path reference =
    std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "examples" / "bench" / "reference.track";

std::shared_ptr<const track::SongProgram> program() {
    static const std::shared_ptr<const track::SongProgram> loaded = [] {
        auto p = track::SongProgram::load(reference, false);
        if (!p) throw std::runtime_error(p.error().message());
        return std::make_shared<const track::SongProgram>(std::move(*p));
    }();
    return loaded;
}

constexpr std::size_t block_frames = 1024;

struct Player {
    // `live`: pulled as a device would pull it, so nothing waits for blocks and the feeds scout
    // ahead; otherwise as `render` pulls.
    explicit Player(bool live = false) {
        auto made = std::make_unique<engine::system::OfflineOutput>(44100, 2, live);
        device = made.get();
        sound = engine::system::SoundSystem(
            [&]()
                -> std::expected<std::unique_ptr<engine::system::OutputDevice>, common::TextError> {
                return std::move(made);
            },
            platform::resample::converters());
    }
    // One block as `render` pulls it.
    void pull() {
        (void)player.update(sound);
        player.await_blocks(block_frames);
        device->render(block);
    }
    engine::system::OfflineOutput* device = nullptr;
    engine::system::SoundSystem sound;
    track::player::SongPlayer player{platform::decode::file_samples()};
    std::vector<float> block = std::vector<float>(2 * block_frames);
};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Pulled as `render` pulls (0) or as a device pulls (1), where the feeds' scouts must not hold the
// start back.
void BM_PlayToFirstBlock(benchmark::State& state) {
    program();
    for (auto _ : state) {
        Player p(state.range(0) == 1);
        const auto start = Clock::now();
        if (!p.player.play(p.sound, program())) {
            state.SkipWithError("could not play");
            return;
        }
        p.pull();
        state.SetIterationTime(seconds_since(start));
        benchmark::DoNotOptimize(p.block.data());
    }
}
BENCHMARK(BM_PlayToFirstBlock)
    ->ArgName("live")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// `state.range(0)` seconds into the song after playing from 0:10.
void BM_SeekToFirstBlock(benchmark::State& state) {
    program();
    for (auto _ : state) {
        state.PauseTiming();
        Player p;
        if (!p.player.play(p.sound, program())) {
            state.SkipWithError("could not play");
            return;
        }
        (void)p.player.seek(std::chrono::seconds(10));
        for (int i = 0; i < 20; ++i) p.pull();
        if (state.range(0) == 60) {
            // Back to 1:00 after 4:00, as a listener would.
            (void)p.player.seek(std::chrono::seconds(240));
            for (int i = 0; i < 20; ++i) p.pull();
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        (void)p.player.seek(std::chrono::seconds(state.range(0)));
        p.pull();
        state.SetIterationTime(seconds_since(start));
    }
}
BENCHMARK(BM_SeekToFirstBlock)->Arg(240)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

// Live playback for `seconds` of wall time at the device's pace: the time a listener gives the
// feeds' scouts before seeking.
void listen(Player& p, std::chrono::milliseconds seconds) {
    const auto period = std::chrono::microseconds(1'000'000 * block_frames / 44100);
    const auto until = Clock::now() + seconds;
    while (Clock::now() < until) {
        (void)p.player.update(p.sound);
        p.device->render(p.block);
        std::this_thread::sleep_for(period);
    }
}

// The same seeks as a listener makes them in the window: live playback from 0:10 for a few
// seconds, then (for 60) to 4:00 and a second there, then the seek; the time until every layer has
// its first block at the new place.
void BM_LiveSeekToFirstBlock(benchmark::State& state) {
    program();
    for (auto _ : state) {
        state.PauseTiming();
        Player p(true);
        if (!p.player.play(p.sound, program())) {
            state.SkipWithError("could not play");
            return;
        }
        (void)p.player.seek(std::chrono::seconds(10));
        listen(p, std::chrono::milliseconds(state.range(1)));
        if (state.range(0) == 60) {
            (void)p.player.seek(std::chrono::seconds(240));
            listen(p, std::chrono::milliseconds(1000));
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        (void)p.player.seek(std::chrono::seconds(state.range(0)));
        p.player.await_blocks(block_frames);
        state.SetIterationTime(seconds_since(start));
    }
}
BENCHMARK(BM_LiveSeekToFirstBlock)
    ->ArgNames({"to", "after_ms"})
    ->Args({240, 1000})
    ->Args({240, 5000})
    ->Args({60, 5000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
