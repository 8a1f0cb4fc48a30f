/*
 * Turns notices about a folder into a flag for one file in it. Creation splits the path into
 * folder and name, then starts a watch whose callback filters each notice by kind and name before
 * raising the flag.
 */
#include "filekeep/watcher.hpp"

#include "filekeep/paths.hpp"

namespace filekeep {

bool Watcher::signals_change(const WatchNotice& notice, const std::filesystem::path& name) {
    if (!notice) return true;
    if (notice->kind != WatchEventKind::create && notice->kind != WatchEventKind::modify)
        return false;
    for (const std::filesystem::path& path : notice->paths)
        if (path.filename() == name) return true;
    return false;
}

std::optional<Watcher> Watcher::create(const std::filesystem::path& path,
                                       const FolderWatchStarter& start) {
    std::filesystem::path name = file_name_of(path);
    if (name.empty() || !start) return std::nullopt;
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::filesystem::path folder = std::filesystem::path(text).parent_path();
    if (folder.empty()) folder = ".";

    // The callback holds its own reference and its own copy of the name, so neither depends on
    // where the Watcher is moved or how long it lives.
    auto changed = std::make_shared<std::atomic<bool>>(false);
    auto watch = start(folder, [changed, name](const WatchNotice& notice) {
        if (signals_change(notice, name)) changed->store(true);
    });
    if (!watch || *watch == nullptr) return std::nullopt;

    Watcher watcher;
    watcher.name_ = std::move(name);
    watcher.changed_ = std::move(changed);
    watcher.watch_ = std::move(*watch);
    return watcher;
}

}  // namespace filekeep
