/*
 * Turns change notices of files into finished loads without making the polling thread wait for a
 * file. A poll gathers the notices, starts the quiet time over, and later hands one load to a
 * detached thread. The result returns through a shared Load, under its mutex, and a following poll
 * picks it up. A change, an assignment or the destructor gives up the load in progress, and a
 * shared counter follows such threads until they end.
 */
#include "app/live_reload.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace app {

LiveReload::Loaded load_track_program(const std::filesystem::path& path) {
    auto program = track::SongProgram::load(path, false);
    if (!program)
        return std::unexpected(path.filename().string() + ": " + program.error().message());
    return std::move(*program);
}

// Once the thread runs, the mutex guards the other fields. Whichever side locks first decides the
// outcome: either the result is stored, or the load is marked abandoned and its result dropped.
struct LiveReload::Load {
    std::mutex mutex;
    std::optional<Loaded> result;
    bool abandoned = false;
    std::function<void()> wake;
};

LiveReload::LiveReload(std::filesystem::path document,
                       const std::vector<std::filesystem::path>& imports,
                       filekeep::FolderWatchStarter start, std::function<void()> wake, Loader load)
    : document_(std::move(document)),
      start_(std::move(start)),
      wake_(std::move(wake)),
      load_(load ? std::move(load) : Loader(&load_track_program)) {
    if (wake_ && start_) {
        // Every notice of a watched folder also wakes the window (one about another file only
        // costs a frame).
        start_ = [start = std::move(start_), wake = wake_](const std::filesystem::path& folder,
                                                           filekeep::WatchCallback callback) {
            return start(folder, [callback = std::move(callback),
                                  wake](const filekeep::WatchNotice& notice) {
                // The change is recorded before the wake, so that the poll it leads to already
                // finds it.
                callback(notice);
                wake();
            });
        };
    }
    // Comes last because the watchers are created through start_, which must have its wake by now.
    watch(imports);
}

LiveReload& LiveReload::operator=(LiveReload&& other) noexcept {
    if (this != &other) {
        // Must run before the members are replaced: the old thread holds the old counter, and
        // overwriting running_ alone would leave it free to wake the window.
        abandon();
        document_ = std::move(other.document_);
        start_ = std::move(other.start_);
        wake_ = std::move(other.wake_);
        load_ = std::move(other.load_);
        watchers_ = std::move(other.watchers_);
        last_change_ = std::move(other.last_change_);
        running_ = std::move(other.running_);
        abandoned_ = std::move(other.abandoned_);
        loads_started_ = other.loads_started_;
    }
    return *this;
}

LiveReload::~LiveReload() {
    abandon();
}

void LiveReload::abandon() {
    if (!running_) return;
    {
        const std::lock_guard lock(running_->mutex);
        // With a result stored the thread has no more counting to do, so only an unfinished load
        // is added. Adding under the lock keeps the thread's own subtraction from coming first.
        if (!running_->result) {
            running_->abandoned = true;
            abandoned_->fetch_add(1);
        }
        // From here on the thread wakes no one: the window may be gone by the time it ends.
        running_->wake = nullptr;
    }
    running_.reset();
}

int LiveReload::abandoned_running() const {
    // The counter is null after this object was moved from.
    return abandoned_ ? abandoned_->load() : 0;
}

void LiveReload::watch(const std::vector<std::filesystem::path>& imports) {
    watchers_.clear();
    // Starting from the document keeps it first, and an import that names it again gets no second
    // watcher.
    std::vector<std::filesystem::path> files{document_};
    for (const std::filesystem::path& path : imports)
        if (std::ranges::find(files, path) == files.end()) files.push_back(path);
    for (const std::filesystem::path& path : files)
        if (auto watcher = filekeep::Watcher::create(path, start_))
            watchers_.push_back(std::move(*watcher));
}

namespace {

// The load, with an allocation failure as its error: nothing may leave the thread.
LiveReload::Loaded run_load(const LiveReload::Loader& load, const std::filesystem::path& path) {
    try {
        return load(path);
    } catch (const std::bad_alloc&) {
        return std::unexpected(path.filename().string() + ": out of memory");
    }
}

}  // namespace

std::optional<LiveReload::Loaded> LiveReload::poll(Clock::time_point now) {
    bool changed = false;
    // Goes through all watchers without stopping at the first change, so that several files saved
    // together count as one change and leave no notice for the next poll.
    for (filekeep::Watcher& watcher : watchers_) {
        if (!watcher.changed()) continue;
        watcher.clear();
        changed = true;
    }
    if (changed) {
        last_change_ = now;
        // Its result would be stale; and it may never come.
        abandon();
    }

    std::optional<Loaded> finished;
    if (running_) {
        const std::lock_guard lock(running_->mutex);
        if (running_->result) finished.emplace(std::move(*running_->result));
    }
    // Waits until the lock above is released: this may drop the last owner, and a mutex must not
    // be destroyed while it is held.
    if (finished) running_.reset();
    // Saves at 0, 30 and 60 ms lead to one load, at the first poll from 100 ms on. When too many
    // abandoned loads still run, last_change_ stays set, and a later poll tries again.
    if (!running_ && last_change_ && now - *last_change_ >= quiet &&
        abandoned_->load() < max_abandoned) {
        last_change_.reset();
        ++loads_started_;
        auto load = std::make_shared<Load>();
        load->wake = wake_;
        running_ = load;
        try {
            // Captures copies and never this object, which may be gone before the thread ends.
            std::thread([load, loader = load_, path = document_, abandoned = abandoned_] {
                // Runs outside the lock, so a slow file cannot hold up a poll or the destructor.
                Loaded loaded = run_load(loader, path);
                const std::lock_guard lock(load->mutex);
                if (load->abandoned) {
                    abandoned->fetch_sub(1);
                    return;  // dropped here, on this thread
                }
                load->result.emplace(std::move(loaded));
                // Called with the mutex held, so abandon() cannot return in the middle of a wake.
                // The callback must therefore not call poll() itself, which would lock the same
                // mutex.
                if (load->wake) load->wake();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the load runs here.
            load->result.emplace(run_load(load_, document_));
        }
    }
    return finished;
}

}  // namespace app
