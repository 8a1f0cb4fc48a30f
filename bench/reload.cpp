// Live reload: the time from writing a changed document (one layer's notes transposed) to the
// first block of the offline output that sounds different, through the whole path a save takes
// in the player: the folder watch, the quiet time, the load on its own thread, the reload and the
// mixer's take-over. Targets: under 200 ms for the demos, under 300 ms for the reference song.
// The old version's output, pulled in step as the reference for "different", is not timed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/live_reload.hpp"
#include "common/read_file.hpp"
#include "engine/system/offline_output.hpp"
#include "engine/system/sound_system.hpp"
#include "engine/track/player/song_player.hpp"
#include "platform/decode/file_samples.hpp"
#include "platform/resample/variable_resampler.hpp"
#include "platform/watch/folder_watcher.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// Frames, not samples: a stereo block holds 2048 floats and lasts about 23.2 ms at 44100 frames
// per second.
constexpr std::size_t block_frames = 1024;

struct Case {
    const char* file;   // under examples/
    const char* layer;  // whose notes the edit transposes
    int seconds;        // played before the edit
};
// Picked by index through `state.range(0)`, so adding or removing a row needs the same change in
// `DenseRange(0, 4)` below.
const Case cases[] = {
    {"tide-clock.track", "tide_drone", 1},  {"lantern-walk.track", "intro_pad", 1},
    {"harbour-hymn.track", "pad", 1},       {"bench/reference.track", "bass", 1},
    {"bench/reference.track", "bass", 120},
};

// `text` with every note of the layer `layer` two steps higher.
std::string transposed(const std::string& text, const std::string& layer) {
    std::istringstream in(text);
    std::string out;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // A heading of whatever level ends the layer. Only a line equal to `## ` plus the name
        // starts it, so even a trailing space would prevent the match.
        if (line.starts_with("#")) inside = line == "## " + layer;
        if (inside && !line.empty() && line[0] != '@' && line[0] != '#') {
            // "sound start pitch ...": the third word.
            std::size_t at = 0;
            // Finds the second space, after which the third word begins: `piano 1.5 -12 0.5` gives
            // 5, then 9. The test on `word` matters for an indented line, whose first space is at
            // 0: without it the second search would find that same space again.
            for (int word = 0; word < 2 && at != std::string::npos; ++word)
                at = line.find(' ', at == 0 && word == 0 ? 0 : at + 1);
            if (at != std::string::npos) {
                const std::size_t end = line.find(' ', at + 1);
                float pitch = 0;
                // When no space follows, `end` is npos and the count comes out huge; substr then
                // stops at the end of the line.
                const std::string word = line.substr(at + 1, end - at - 1);
                // A word that does not begin as a number leaves the line as it is, such as `note`
                // in `  note 1 skip`. Otherwise that word alone is replaced: `-12` becomes
                // `-10.000000`.
                if (std::from_chars(word.data(), word.data() + word.size(), pitch).ec ==
                    std::errc{})
                    line = line.substr(0, at + 1) + std::to_string(pitch + 2) +
                           (end == std::string::npos ? "" : line.substr(end));
            }
        }
        out += line;
        out += '\n';
    }
    return out;
}

struct Player {
    // Keeps a plain pointer to the device before ownership moves into the sound system, because
    // `pull` renders from it directly. The factory captures the local `made` by reference and
    // moves it out, so it can deliver the device only once and only while this constructor runs.
    Player() {
        auto made = std::make_unique<engine::system::OfflineOutput>(44100, 2);
        device = made.get();
        sound = engine::system::SoundSystem(
            [&]()
                -> std::expected<std::unique_ptr<engine::system::OutputDevice>, common::TextError> {
                return std::move(made);
            },
            platform::resample::converters());
    }
    // Advances playback by one block on the calling thread. Two players pulled equally often from
    // the same start therefore stay in step, which the comparison in BM_SaveToChangedBlock relies
    // on. Each call overwrites `block`.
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

// Replaces the file's content. The temporary stream is closed at the end of the statement, so the
// text has left its buffer before the caller goes on.
void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void BM_SaveToChangedBlock(benchmark::State& state) {
    const Case& c = cases[state.range(0)];
    const std::filesystem::path source =
        std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "examples" / c.file;
    const auto bytes = common::read_file(source);
    if (!bytes) {
        state.SkipWithError("cannot read the example");
        return;
    }
    const std::string text(bytes->begin(), bytes->end());
    const std::string changed = transposed(text, c.layer);
    // A random suffix keeps runs apart, so one run's cleanup does not remove another's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tallowhorn-reload-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / source.filename();
    state.SetLabel(std::string(c.file) + " at " + std::to_string(c.seconds) + " s");

    for (auto _ : state) {
        // Puts the original text back, since a previous pass leaves the changed one in the file.
        write(path, text);
        auto loaded = app::load_track_program(path);
        if (!loaded) {
            state.SkipWithError(loaded.error().c_str());
            // Leaves the loop instead of returning, so that the folder is still removed at the
            // end.
            break;
        }
        auto program = std::make_shared<const track::SongProgram>(std::move(*loaded));
        Player playing;
        Player reference;
        // Both players get the same program, the same seek and the same 44 blocks (45,056 frames,
        // about 1.02 s), so their output can differ only through the reload. A case with `seconds`
        // at 1 needs no seek: these blocks are its second.
        for (Player* p : {&playing, &reference}) {
            (void)p->player.play(p->sound, program);
            if (c.seconds > 1) (void)p->player.seek(std::chrono::seconds(c.seconds));
            for (int i = 0; i < 44; ++i) p->pull();
        }
        // Must exist before the changed text is written, as the save to be noticed is the one
        // below.
        app::LiveReload live(path, program->imported_files, platform::watch::start_folder_watch);

        const auto start = Clock::now();
        write(path, changed);
        bool reloaded = false;
        // Neither player is pulled while waiting, so they remain at the same position however long
        // the reload takes.
        while (!reloaded && Clock::now() - start < std::chrono::seconds(5)) {
            if (auto next = live.poll(Clock::now())) {
                if (!*next) {
                    state.SkipWithError(next->error().c_str());
                    // Leaves only the waiting loop. `reloaded` stays false, so no block is pulled
                    // and the `!differs` branch ends the run.
                    break;
                }
                auto changed_program =
                    std::make_shared<const track::SongProgram>(std::move(**next));
                reloaded = playing.player.reload(playing.sound, changed_program).has_value();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        const auto reloaded_at = Clock::now();
        Clock::duration untimed{};
        bool differs = false;
        int pulled = 0;
        // At most 400 blocks, about 9.3 s of audio. `pulled` also counts the block that differs,
        // so 1 means the very first one after the reload.
        for (int i = 0; reloaded && !differs && i < 400; ++i, ++pulled) {
            playing.pull();
            const auto before = Clock::now();
            reference.pull();
            untimed += Clock::now() - before;
            // An exact comparison: one differing sample in the block is enough.
            differs = playing.block != reference.block;
        }
        if (std::getenv("RELOAD_BENCH_TRACE"))
            std::fprintf(
                stderr, "reloaded after %.1f ms, changed block %d (%.1f ms)\n",
                std::chrono::duration<double, std::milli>(reloaded_at - start).count(), pulled,
                std::chrono::duration<double, std::milli>(Clock::now() - reloaded_at - untimed)
                    .count());
        if (!differs) {
            state.SkipWithError("no changed block within 400 blocks");
            break;
        }
        // Runs from just before the save to the changed block, less the reference's share: 180 ms
        // elapsed with 30 ms of reference pulls is reported as 150 ms.
        state.SetIterationTime(
            std::chrono::duration<double>(Clock::now() - start - untimed).count());
    }
    std::filesystem::remove_all(folder);
}
// Each repetition is a single save in a fresh folder with fresh players, and the seven are
// reported only as aggregates. Manual time is what makes `SetIterationTime` count.
BENCHMARK(BM_SaveToChangedBlock)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A reload in live playback, as in the window: the device pulls on a thread of its own at its
// pace while the window's thread reloads and updates every 10 ms, far into the reference song
// (after a seek to 2:00 and a few seconds of listening), with the strings (a reverb, which must
// render from the song's start) transposed. The time until the new mixer is sent, and the longest
// the window's thread spent in one call meanwhile.
void BM_LiveReloadFarIn(benchmark::State& state) {
    const std::filesystem::path source =
        std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "examples/bench/reference.track";
    auto loaded = app::load_track_program(source);
    if (!loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    const auto bytes = common::read_file(source);
    const std::string changed_text =
        transposed(std::string(bytes->begin(), bytes->end()), "strings");
    auto program = std::make_shared<const track::SongProgram>(std::move(*loaded));
    // The worst call over all passes, not an average.
    double blocked_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto made = std::make_unique<engine::system::OfflineOutput>(44100, 2, true);
        engine::system::OfflineOutput* device = made.get();
        engine::system::SoundSystem sound(
            [&]()
                -> std::expected<std::unique_ptr<engine::system::OutputDevice>, common::TextError> {
                return std::move(made);
            },
            platform::resample::converters());
        track::player::SongPlayer player(platform::decode::file_samples());
        (void)player.play(sound, program);
        (void)player.seek(std::chrono::seconds(120));
        std::atomic<bool> stop{false};
        // Uses `device` and `stop` by reference, so it has to be joined before the sound system
        // and the flag go out of scope.
        std::thread pulling([&] {
            std::vector<float> block(2 * block_frames);
            const auto period = std::chrono::microseconds(1'000'000 * block_frames / 44100);
            auto next = Clock::now();
            while (!stop.load()) {
                device->render(block);
                // Deadlines are added up from the first one, so the time spent rendering does not
                // stretch the period of about 23.2 ms, and a late block is followed by a shorter
                // sleep.
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
        // About 3 s of ordinary playback, updated at the same 10 ms pace as during the reload.
        for (int i = 0; i < 300; ++i) {
            (void)player.update(sound);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / "tallowhorn-live-reload-bench.track";
        write(path, changed_text);
        auto changed = app::load_track_program(path);
        // Removed before the result is checked, so a failed load leaves no file behind either.
        std::filesystem::remove(path);
        if (!changed) {
            // Destroying a thread that is still joinable ends the process, so this early return
            // must stop and join it first.
            stop = true;
            pulling.join();
            state.SkipWithError("the changed text does not load");
            return;
        }
        auto changed_program = std::make_shared<const track::SongProgram>(std::move(*changed));
        state.ResumeTiming();
        const auto start = Clock::now();
        // The changed document is already loaded here, so unlike in BM_SaveToChangedBlock neither
        // the watch nor the parsing is part of the time.
        auto reloaded = player.reload(sound, changed_program);
        double blocked = std::chrono::duration<double>(Clock::now() - start).count();
        // Pending is checked about every 10 ms, so the reported time is only that fine; after 10 s
        // the wait is given up.
        while (reloaded && player.reload_pending() &&
               Clock::now() - start < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto before = Clock::now();
            (void)player.update(sound);
            // Only the calls themselves count as blocked, not the sleeps between them: calls of 2,
            // 7 and 3 ms give 7 ms.
            blocked =
                std::max(blocked, std::chrono::duration<double>(Clock::now() - before).count());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.PauseTiming();
        blocked_ms = std::max(blocked_ms, 1000 * blocked);
        // The pulling thread has to end before this pass's player, sound system and device are
        // destroyed.
        stop = true;
        pulling.join();
        state.ResumeTiming();
    }
    state.counters["window_blocked_ms"] = blocked_ms;
}
BENCHMARK(BM_LiveReloadFarIn)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
