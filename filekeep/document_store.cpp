/*
 * Shares one in-memory text per file between callers and writes it out on request. The store maps
 * the normalised path to a handle, and the handle guards its text with a reader-writer lock.
 */
#include "filekeep/document_store.hpp"

#include <mutex>

#include "filekeep/file_io.hpp"
#include "filekeep/paths.hpp"

namespace filekeep {

std::string DocHandle::read() const {
    std::shared_lock lock(mutex_);
    return text_;
}

void DocHandle::write(std::string text) {
    std::unique_lock lock(mutex_);
    text_ = std::move(text);
    version_.fetch_add(1);
}

std::expected<void, IoError> DocHandle::save() const {
    // The turn is taken before the text lock, so a save that waits does not block writers and
    // reads the text only once its turn has come.
    std::lock_guard turn(save_mutex_);
    std::shared_lock lock(mutex_);
    return write_atomic(path_, text_);
}

std::shared_ptr<DocHandle> DocumentStore::open(const std::filesystem::path& path,
                                               std::string_view text) {
    const std::filesystem::path key = normalised_absolute(path);
    auto [it, inserted] = handles_.try_emplace(key);
    // For a path already registered, `text` is ignored.
    if (inserted) it->second = std::make_shared<DocHandle>(key, std::string(text));
    return it->second;
}

std::shared_ptr<DocHandle> DocumentStore::write(const std::filesystem::path& path,
                                                std::string_view text) {
    std::shared_ptr<DocHandle> handle = open(path, text);
    // A handle just created already holds `text`, so its version stays 0.
    if (handle->read() != text) handle->write(std::string(text));
    return handle;
}

void DocumentStore::close(const std::filesystem::path& path) {
    handles_.erase(normalised_absolute(path));
}

}  // namespace filekeep
