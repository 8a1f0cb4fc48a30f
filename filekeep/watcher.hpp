#pragma once
// Watches one file for changes made by others: a watch on the file's folder raises a shared
// "changed" flag when the file is created, written or renamed into place. The watcher never
// reads the file; what to do about a change is the owner's business. The folder watch itself
// comes from a starter the owner hands in (the platform's).

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "filekeep/folder_watch.hpp"

namespace filekeep {

class Watcher {
public:
    // None when the path has no file name, when there is no starter, or when its folder (the
    // parent, "." when there is none) cannot be watched.
    static std::optional<Watcher> create(const std::filesystem::path& path,
                                         const FolderWatchStarter& start);

    bool changed() const { return changed_->load(); }
    // Marks the file as changed, as if a notification had come.
    void rearm() { changed_->store(true); }
    // For an owner that has dealt with a change.
    void clear() { changed_->store(false); }

    // Returns once the notifications of every file change completed before the call have been
    // taken into account.
    void sync() { watch_->sync(); }

    const std::filesystem::path& file_name() const { return name_; }

    // Whether a notification means that the file called `name` changed: errors do (a change may
    // have been missed), creations and modifications of that name do, nothing else does.
    static bool signals_change(const WatchNotice& notice, const std::filesystem::path& name);

private:
    Watcher() = default;
    std::filesystem::path name_;
    std::shared_ptr<std::atomic<bool>> changed_;
    std::unique_ptr<FolderWatch> watch_;
};

}  // namespace filekeep
