/*
 * Watches one folder with inotify on a thread of its own and passes each change to a callback. The
 * thread sleeps in poll on two descriptors: the notification queue, and an eventfd that other
 * threads write to get its attention. Stop and sync requests are recorded under a mutex before
 * that write, so the woken thread finds them. The callback runs on the watcher's thread, so
 * calling sync or destroying the watcher from inside it would make the thread wait for itself.
 */
#include "platform/watch/folder_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/system_error.hpp"

namespace platform::watch {

namespace {

using filekeep::WatchEventKind;

common::TextError system_error(int code) {
    return common::TextError(common::system_error_text(code));
}

// IN_ONLYDIR is a flag rather than an event: it makes adding the watch fail when the path is not a
// folder.
constexpr std::uint32_t watched_events = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO |
                                         IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF |
                                         IN_ONLYDIR;

WatchEventKind kind_of(std::uint32_t mask) {
    if (mask & IN_CREATE) return WatchEventKind::create;
    // A file moved in counts as modified because saving by renaming a temporary file over the old
    // one arrives this way.
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO)) return WatchEventKind::modify;
    if (mask & (IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF))
        return WatchEventKind::remove;
    if (mask & (IN_ACCESS | IN_CLOSE_NOWRITE | IN_OPEN)) return WatchEventKind::access;
    return WatchEventKind::other;
}

}  // namespace

struct FolderWatcher::State {
    std::filesystem::path folder;
    filekeep::WatchCallback callback;
    int inotify_fd = -1;
    int wake_fd = -1;
    std::thread thread;

    // Guards the two sync counters and the stop flag; the other members are set before the thread
    // starts and not reassigned after.
    std::mutex mutex;
    std::condition_variable synced;
    // The number of the latest sync request; sync_done is the highest one served, so a waiter is
    // released once sync_done reaches its own number.
    std::uint64_t sync_requested = 0;
    std::uint64_t sync_done = 0;
    bool stop = false;

    // The watcher's destructor joins the thread before this runs, so no read or poll is using the
    // descriptors. Values of -1 come from a start that failed part-way.
    ~State() {
        if (inotify_fd >= 0) ::close(inotify_fd);
        if (wake_fd >= 0) ::close(wake_fd);
    }

    void wake() {
        const std::uint64_t one = 1;
        // The counter cannot overflow in practice; a failed write would only delay a wake-up.
        [[maybe_unused]] const auto n = ::write(wake_fd, &one, sizeof one);
    }

    // Reads every queued notification and hands it on. False once the queue cannot be read.
    bool drain() {
        // Aligned because the records are read in place as inotify_event.
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t n = ::read(inotify_fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                // The descriptor is non-blocking, so this is the normal end: the queue is empty.
                if (errno == EAGAIN) return true;
                callback(std::unexpected(system_error(errno)));
                return false;
            }
            if (n == 0) return true;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Records vary in length: a 16-byte header with a name field of 16 moves on by 32.
                // Advancing before the checks lets `continue` go straight to the next record.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    callback(
                        std::unexpected(common::TextError("file change notifications were lost")));
                    continue;
                }
                if (e->mask & IN_IGNORED) continue;  // the watch ended; DELETE_SELF said why
                filekeep::WatchEvent event{kind_of(e->mask), {}};
                // A name means an entry inside the folder, and no name means the folder itself.
                // The string stops at the first zero byte, dropping the padding.
                if (e->len > 0)
                    event.paths.push_back(folder / std::string(e->name));
                else
                    event.paths.push_back(folder);
                callback(event);
            }
        }
    }

    void run() {
        bool reading = true;
        for (;;) {
            // poll skips a negative descriptor, so after a read failure the thread still answers
            // wake-ups without spinning on the broken queue.
            pollfd fds[2] = {{wake_fd, POLLIN, 0}, {reading ? inotify_fd : -1, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                // Nothing can be waited for any more; serve stop and sync without notifications.
                if (reading) callback(std::unexpected(system_error(errno)));
                reading = false;
            }
            std::uint64_t target = 0;
            {
                std::uint64_t count = 0;
                // Reading sets the eventfd back to 0 and has to come before the look at the
                // requests: one made later leaves it readable again, so the next poll returns at
                // once.
                [[maybe_unused]] const auto n = ::read(wake_fd, &count, sizeof count);
                std::lock_guard lock(mutex);
                if (stop) return;
                // Taken before draining, so changes queued before the request have reached the
                // callback by the time it counts as done. If request 3 arrives while 2 is being
                // drained, only 2 is completed and 3 waits for the next pass.
                target = sync_requested;
            }
            if (reading) reading = drain();
            {
                std::lock_guard lock(mutex);
                if (target > sync_done) sync_done = target;
            }
            synced.notify_all();
        }
    }
};

std::expected<std::unique_ptr<FolderWatcher>, common::TextError> FolderWatcher::start(
    const std::filesystem::path& folder, filekeep::WatchCallback callback) {
    auto state = std::make_unique<State>();
    state->folder = folder;
    state->callback = std::move(callback);
    state->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state->inotify_fd < 0) return std::unexpected(system_error(errno));
    state->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->wake_fd < 0) return std::unexpected(system_error(errno));
    // No thread exists yet, so on failure dropping the state only has to close the descriptors.
    if (::inotify_add_watch(state->inotify_fd, folder.c_str(), watched_events) < 0)
        return std::unexpected(system_error(errno));
    // The state lives on the heap, so this pointer stays valid when the unique_ptr moves into the
    // watcher, whose destructor joins the thread before freeing it.
    State* raw = state.get();
    state->thread = std::thread([raw] {
        try {
            raw->run();
        } catch (...) {
            // Nothing may leave the thread. Only running out of memory can throw here (an
            // event's path): the folder is no longer watched, and what plays goes on.
        }
    });
    return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(state)));
}

FolderWatcher::FolderWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

FolderWatcher::~FolderWatcher() {
    {
        // The flag is set before the wake-up, otherwise the thread could wake, see no stop and
        // sleep again while join waits. Notifications still queued at that point are not
        // delivered.
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake();
    state_->thread.join();
}

void FolderWatcher::sync() {
    std::unique_lock lock(state_->mutex);
    const std::uint64_t ticket = ++state_->sync_requested;
    lock.unlock();
    state_->wake();
    lock.lock();
    // The predicate covers a request served before the wait begins, as well as spurious wake-ups
    // and those meant for other callers.
    state_->synced.wait(lock, [&] { return state_->sync_done >= ticket; });
}

std::expected<std::unique_ptr<filekeep::FolderWatch>, common::TextError> start_folder_watch(
    const std::filesystem::path& folder, filekeep::WatchCallback callback) {
    auto started = FolderWatcher::start(folder, std::move(callback));
    if (!started) return std::unexpected(started.error());
    // The move lets the pointer convert to the FolderWatch interface.
    return std::move(*started);
}

}  // namespace platform::watch
