#pragma once
// The folder watch over inotify: the one adapter over the operating system's file notifications,
// nothing else in the program talks to them directly.

#include <expected>
#include <filesystem>
#include <memory>

#include "common/error.hpp"
#include "filekeep/folder_watch.hpp"

namespace platform::watch {

class FolderWatcher final : public filekeep::FolderWatch {
public:
    // Starts watching `folder`; fails with the system's text when the folder cannot be watched
    // (missing, not a folder, no notification instances left).
    static std::expected<std::unique_ptr<FolderWatcher>, common::TextError> start(
        const std::filesystem::path& folder, filekeep::WatchCallback callback);

    // Stops the thread; no callback runs after this returns.
    ~FolderWatcher() override;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    void sync() override;

    struct State;

private:
    explicit FolderWatcher(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// `FolderWatcher::start` as the starter documents take:
//     filekeep::Document<F>::open(path, platform::watch::start_folder_watch)
std::expected<std::unique_ptr<filekeep::FolderWatch>, common::TextError> start_folder_watch(
    const std::filesystem::path& folder, filekeep::WatchCallback callback);

}  // namespace platform::watch
