#pragma once
// Follows a playing track document on disk: watches the document and every file it imports,
// and once they have been quiet for a moment after a change (an editor may write several
// times), loads the program again on a thread of its own. The window's thread polls it once per
// frame and gets each finished load: the new program, or the error text to show. A load that a
// later change overtook is dropped, so a burst of saves loads once, after the last. A file that
// is removed raises nothing; its return does.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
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

    // A finished load: the program, or "file: message" with the message as `check` prints it.
    using Loaded = std::expected<track::SongProgram, std::string>;

    // Watches `document` and `imports` through `start` (files whose folder cannot be watched are
    // left out). `wake`, when set, runs on the watch's and the load's threads after a change in a
    // watched folder and after a load finished, so that a sleeping window polls again soon.
    LiveReload(std::filesystem::path document, const std::vector<std::filesystem::path>& imports,
               filekeep::FolderWatchStarter start, std::function<void()> wake = {});
    LiveReload(LiveReload&&) noexcept = default;
    LiveReload& operator=(LiveReload&&) noexcept = default;
    // Waits for a load still running.
    ~LiveReload() = default;

    // Once per frame, on the owner's thread: notes changes, starts a load once the files have
    // been quiet for `quiet`, and returns the load that finished since, if any.
    std::optional<Loaded> poll(Clock::time_point now);

    // Watches the document and `imports` from now on (after a load, whose imports may differ).
    void watch(const std::vector<std::filesystem::path>& imports);

    // Whether a change waits for its quiet time or a load runs.
    bool busy() const { return last_change_.has_value() || loading_.valid(); }
    // Loads started so far.
    std::uint64_t loads_started() const { return loads_started_; }
    // Files watched (the document first).
    std::size_t watched() const { return watchers_.size(); }

private:
    std::filesystem::path document_;
    filekeep::FolderWatchStarter start_;
    std::function<void()> wake_;
    std::vector<filekeep::Watcher> watchers_;
    std::optional<Clock::time_point> last_change_;
    // A change came while the load ran: its result is stale.
    bool overtaken_ = false;
    std::future<Loaded> loading_;
    std::uint64_t loads_started_ = 0;
};

// Loads a track document as `check` does; an error reads "file: message".
LiveReload::Loaded load_track_program(const std::filesystem::path& path);

}  // namespace app
