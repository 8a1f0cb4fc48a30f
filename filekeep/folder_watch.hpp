#pragma once
// What a watcher needs from the operating system: notifications about the entries of one folder
// (not its subfolders), delivered on a thread of the watch's own. The platform implements it;
// whoever opens documents hands its starter in.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "common/error.hpp"

namespace filekeep {

// What happened to an entry. A rename reaches the new name as `modify` and leaves the old name
// as `remove`: for whoever follows a name, moving a file away is as good as deleting it.
enum class WatchEventKind { create, modify, remove, access, other };

struct WatchEvent {
    WatchEventKind kind;
    // The entries concerned, as the watched folder joined with the entry's name; the folder
    // itself for events about the folder.
    std::vector<std::filesystem::path> paths;
};

// Either an event or a failure of the watch (notifications were lost or could not be read).
using WatchNotice = std::expected<WatchEvent, common::TextError>;
// Called on the watch's own thread.
using WatchCallback = std::function<void(const WatchNotice&)>;

// A running watch of one folder. Destroying it stops it: no callback runs after the destructor
// has returned.
class FolderWatch {
public:
    virtual ~FolderWatch() = default;

    // Returns once every notification caused by file changes completed before the call has been
    // handed to the callback.
    virtual void sync() = 0;
};

// Starts watching a folder; fails with the system's text when the folder cannot be watched
// (missing, not a folder, no notification instances left).
using FolderWatchStarter =
    std::function<std::expected<std::unique_ptr<FolderWatch>, common::TextError>(
        const std::filesystem::path& folder, WatchCallback callback)>;

}  // namespace filekeep
