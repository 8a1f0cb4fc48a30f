#pragma once
// Follows a playing track document on disk: watches the document and every file it imports,
// and once they have been quiet for a moment after a change (an editor may write several
// times), loads the program again on a thread of its own. The window's thread polls it once per
// frame and gets each finished load: the new program, or the error text to show. A load that a
// later change overtook is dropped, so a burst of saves loads once, after the last. A file that
// is removed raises nothing; its return does. Load threads are never waited for: one stuck on a
// file is abandoned by the next change and at the end, so it keeps neither later reloads nor
// the window's quitting back.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/track/graph/song_program.hpp"
#include "filekeep/folder_watch.hpp"
#include "filekeep/watcher.hpp"

namespace app {

class LiveReload {
public:
    using Clock = std::chrono::steady_clock;
    // Quiet time after the last change before the load starts.
    static constexpr std::chrono::milliseconds quiet{40};
    // Loads that were given up while they still run (each stuck on a file, say on a stalled
    // network mount) before no new one starts until one of them ends: a hung file system must
    // not gather a thread per save.
    static constexpr int max_abandoned = 4;

    // A finished load: the program, or "file: message" with the message as `check` prints it.
    using Loaded = std::expected<track::SongProgram, std::string>;
    // What a load runs, on a thread of its own.
    using Loader = std::function<Loaded(const std::filesystem::path&)>;

    // Watches `document` and `imports` through `start` (files whose folder cannot be watched are
    // left out). `wake`, when set, runs on the watch's and the load's threads after a change in a
    // watched folder and after a load finished, so that a sleeping window polls again soon.
    // `load` reads the document (load_track_program when not given).
    LiveReload(std::filesystem::path document, const std::vector<std::filesystem::path>& imports,
               filekeep::FolderWatchStarter start, std::function<void()> wake = {},
               Loader load = {});
    LiveReload(LiveReload&&) noexcept = default;
    LiveReload& operator=(LiveReload&&) noexcept;
    // Never waits: a load still running is abandoned. Its thread ends on its own, drops its
    // result and no longer wakes anyone.
    ~LiveReload();

    // Once per frame, on the owner's thread: notes changes, starts a load once the files have
    // been quiet for `quiet`, and returns the load that finished since, if any. A change while a
    // load runs abandons that load, so that one stuck on a file never holds back later saves.
    std::optional<Loaded> poll(Clock::time_point now);

    // Watches the document and `imports` from now on (after a load, whose imports may differ).
    void watch(const std::vector<std::filesystem::path>& imports);

    // Whether a change waits for its quiet time or a load runs.
    bool busy() const { return last_change_.has_value() || running_ != nullptr; }
    // Loads started so far.
    std::uint64_t loads_started() const { return loads_started_; }
    // Files watched (the document first).
    std::size_t watched() const { return watchers_.size(); }
    // Abandoned loads whose threads still run.
    int abandoned_running() const;

    // One load's meeting point with its thread; shared, so that either side may go first.
    struct Load;

private:
    void abandon();

    std::filesystem::path document_;
    filekeep::FolderWatchStarter start_;
    std::function<void()> wake_;
    Loader load_;
    std::vector<filekeep::Watcher> watchers_;
    std::optional<Clock::time_point> last_change_;
    std::shared_ptr<Load> running_;
    // Counts the abandoned loads still running; shared with their threads.
    std::shared_ptr<std::atomic<int>> abandoned_ = std::make_shared<std::atomic<int>>(0);
    std::uint64_t loads_started_ = 0;
};

// Loads a track document as `check` does; an error reads "file: message".
LiveReload::Loaded load_track_program(const std::filesystem::path& path);

}  // namespace app
