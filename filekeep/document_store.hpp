#pragma once
// A registry of text documents shared within the process, one per file: every caller that opens
// the same file (by its normalised absolute path) gets the same handle, whose text any thread may
// read or save while writes are exclusive.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "filekeep/io_error.hpp"

namespace filekeep {

class DocHandle {
public:
    DocHandle(std::filesystem::path path, std::string text)
        : path_(std::move(path)), text_(std::move(text)) {}

    const std::filesystem::path& path() const { return path_; }
    std::string read() const;
    // Replaces the text and counts one more version.
    void write(std::string text);
    // Writes the text to the path atomically (no backups). Saves take turns, so that the file
    // ends with the text the last save read, never with an older one whose rename came late.
    std::expected<void, IoError> save() const;
    std::uint64_t version() const { return version_.load(); }

private:
    const std::filesystem::path path_;
    mutable std::shared_mutex mutex_;
    mutable std::mutex save_mutex_;
    std::string text_;
    std::atomic<std::uint64_t> version_{0};
};

// Used from one thread at a time; the handles it gives out may go anywhere.
class DocumentStore {
public:
    DocumentStore() = default;

    // The handle registered for the path, or a new one holding `text` at version 0.
    std::shared_ptr<DocHandle> open(const std::filesystem::path& path, std::string_view text);
    // open, then replace the handle's text by `text` when it differs.
    std::shared_ptr<DocHandle> write(const std::filesystem::path& path, std::string_view text);
    // Forgets the handle of the path; holders keep theirs.
    void close(const std::filesystem::path& path);

private:
    std::map<std::filesystem::path, std::shared_ptr<DocHandle>> handles_;
};

}  // namespace filekeep
