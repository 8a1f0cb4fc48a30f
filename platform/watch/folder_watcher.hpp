#pragma once
// Notifications about the entries of one folder (not its subfolders), delivered on a thread of
// the watcher's own. The one adapter over the operating system's file notifications: nothing
// else in the program talks to them directly.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "common/error.hpp"

namespace platform::watch {

// What happened to an entry. A rename reaches the new name as `modify` and leaves the old name
// as `remove`: for whoever follows a name, moving a file away is as good as deleting it.
enum class EventKind { create, modify, remove, access, other };

struct Event {
    EventKind kind;
    // The entries concerned, as the watched folder joined with the entry's name; the folder
    // itself for events about the folder.
    std::vector<std::filesystem::path> paths;
};

// Either an event or a failure of the watch (notifications were lost or could not be read).
using Notice = std::expected<Event, common::TextError>;
using Callback = std::function<void(const Notice&)>;

class FolderWatcher {
public:
    // Starts watching `folder`; fails with the system's text when the folder cannot be watched
    // (missing, not a folder, no notification instances left).
    static std::expected<std::unique_ptr<FolderWatcher>, common::TextError> start(
        const std::filesystem::path& folder, Callback callback);

    // Stops the thread; no callback runs after this returns.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Returns once every notification caused by file changes completed before the call has been
    // handed to the callback.
    void sync();

    struct State;

private:
    explicit FolderWatcher(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform::watch
