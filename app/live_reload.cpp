#include "app/live_reload.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace app {

LiveReload::Loaded load_track_program(const std::filesystem::path& path) {
    auto program = track::SongProgram::load(path, false);
    if (!program)
        return std::unexpected(path.filename().string() + ": " + program.error().message());
    return std::move(*program);
}

LiveReload::LiveReload(std::filesystem::path document,
                       const std::vector<std::filesystem::path>& imports,
                       filekeep::FolderWatchStarter start, std::function<void()> wake)
    : document_(std::move(document)), start_(std::move(start)), wake_(std::move(wake)) {
    if (wake_ && start_) {
        // Every notice of a watched folder also wakes the window (one about another file only
        // costs a frame).
        start_ = [start = std::move(start_), wake = wake_](const std::filesystem::path& folder,
                                                           filekeep::WatchCallback callback) {
            return start(folder, [callback = std::move(callback),
                                  wake](const filekeep::WatchNotice& notice) {
                callback(notice);
                wake();
            });
        };
    }
    watch(imports);
}

void LiveReload::watch(const std::vector<std::filesystem::path>& imports) {
    watchers_.clear();
    std::vector<std::filesystem::path> files{document_};
    for (const std::filesystem::path& path : imports)
        if (std::ranges::find(files, path) == files.end()) files.push_back(path);
    for (const std::filesystem::path& path : files)
        if (auto watcher = filekeep::Watcher::create(path, start_))
            watchers_.push_back(std::move(*watcher));
}

std::optional<LiveReload::Loaded> LiveReload::poll(Clock::time_point now) {
    bool changed = false;
    for (filekeep::Watcher& watcher : watchers_) {
        if (!watcher.changed()) continue;
        watcher.clear();
        changed = true;
    }
    if (changed) {
        last_change_ = now;
        if (loading_.valid()) overtaken_ = true;
    }

    std::optional<Loaded> finished;
    if (loading_.valid() &&
        loading_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        Loaded loaded = loading_.get();
        if (!overtaken_) finished.emplace(std::move(loaded));
        overtaken_ = false;
    }
    if (!loading_.valid() && last_change_ && now - *last_change_ >= quiet) {
        last_change_.reset();
        ++loads_started_;
        try {
            loading_ = std::async(std::launch::async, [path = document_, wake = wake_] {
                Loaded loaded = load_track_program(path);
                if (wake) wake();
                return loaded;
            });
        } catch (const std::system_error&) {
            // No thread to be had: the load runs here.
            std::promise<Loaded> here;
            here.set_value(load_track_program(document_));
            loading_ = here.get_future();
        }
    }
    return finished;
}

}  // namespace app
