#pragma once
// One document of a file format F kept on disk: its path, its content, an undo history of
// content snapshots with the step that matches the file, and a watcher on the file (when the
// owner hands in the platform's folder watch). Saving goes through backups and an atomic
// replace, so the file on disk is never half written.

#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "filekeep/backups.hpp"
#include "filekeep/file_format.hpp"
#include "filekeep/file_io.hpp"
#include "filekeep/folder_watch.hpp"
#include "filekeep/open_error.hpp"
#include "filekeep/save_error.hpp"
#include "filekeep/save_file.hpp"
#include "filekeep/watcher.hpp"

namespace filekeep {

template <FileFormat F>
class Document {
public:
    using LoadError = typename F::LoadError;

    // Reads the whole file (at most `max_file_bytes<F>()`, else EFBIG) and loads it; the
    // document is saved (step 0 of a one-step history), keeps one backup generation and watches
    // the file through `watch` (not at all without one).
    static std::expected<Document, OpenError<LoadError>> open(const std::filesystem::path& path,
                                                              FolderWatchStarter watch = {}) {
        auto bytes = read_file(path, max_file_bytes<F>());
        if (!bytes) return std::unexpected(OpenError<LoadError>::read(std::move(bytes.error())));
        auto loaded = F::load(*bytes);
        if (!loaded)
            return std::unexpected(OpenError<LoadError>::format(std::move(loaded.error())));
        Document doc(std::move(*loaded), std::move(watch));
        doc.saved_step_ = 0;
        doc.saved_bytes_ = std::move(*bytes);
        doc.path_ = path;
        doc.watcher_ = Watcher::create(path, doc.watch_);
        return doc;
    }

    // A document that exists only in memory until it is saved with save_as; from then on it
    // watches its file through `watch`, when given.
    explicit Document(F content, FolderWatchStarter watch = {})
        : watch_(std::move(watch)), content_(std::move(content)) {
        history_.push_back(content_);
    }

    // Writes the content to `path` atomically, backing up the version it replaces (save_file),
    // and makes `path` the document's path, watched afresh. On failure the document is as it was.
    // A link at `path` stays a link: the file it leads to gets the content.
    std::expected<void, SaveError> save_as(const std::filesystem::path& path) {
        if (path.empty()) return std::unexpected(SaveError::no_path());
        std::string bytes = F::store(content_);
        if (auto written = save_file(path, bytes, backup_count_); !written)
            return std::unexpected(SaveError::write(std::move(written.error())));
        saved_bytes_ = std::move(bytes);
        if (checkpoint_pending_) {
            checkpoint_pending_ = false;
            record_step();
        }
        saved_step_ = cursor_;
        path_ = path;
        watcher_.reset();  // the old watch ends before the new one starts
        watcher_ = Watcher::create(path, watch_);
        return {};
    }

    // save_as the document's own path.
    std::expected<void, SaveError> save() {
        if (!path_) return std::unexpected(SaveError::no_path());
        return save_as(std::filesystem::path(*path_));
    }

    const F& content() const { return content_; }
    void set_content(F content) { content_ = std::move(content); }

    // The next save records the content as a new history step.
    void checkpoint() { checkpoint_pending_ = true; }
    bool checkpoint_pending() const { return checkpoint_pending_; }

    // Move the cursor one step back or forward and make that step the content. Edits made since
    // the last recorded step are dropped, as undo does. False when there is no such step.
    bool undo() {
        if (cursor_ == 0) return false;
        content_ = history_[--cursor_];
        return true;
    }
    bool redo() {
        if (cursor_ + 1 >= history_.size()) return false;
        content_ = history_[++cursor_];
        return true;
    }

    const std::deque<F>& history() const { return history_; }
    std::size_t cursor() const { return cursor_; }
    // The history step that matches the file on disk, if any.
    std::optional<std::size_t> saved_step() const { return saved_step_; }
    // Whether the content differs from what was last read from or written to disk.
    bool is_modified() const { return F::store(content_) != saved_bytes_; }

    // Most steps kept in the history; 0 keeps all. Applied when the next step is recorded.
    std::size_t history_limit() const { return history_limit_; }
    void set_history_limit(std::size_t limit) { history_limit_ = limit; }

    // Backup generations kept per file; 0 makes none.
    std::size_t backup_count() const { return backup_count_; }
    void set_backup_count(std::size_t count) { backup_count_ = count; }

    const std::string& saved_bytes() const { return saved_bytes_; }
    const std::optional<std::filesystem::path>& path() const { return path_; }

    // The watch on the file; none for a document without a path or a folder watch, or when the
    // folder could not be watched.
    Watcher* watcher() { return watcher_ ? &*watcher_ : nullptr; }
    const Watcher* watcher() const { return watcher_ ? &*watcher_ : nullptr; }

private:
    // Appends the content as a step after the cursor, replacing any redo steps, unless it is the
    // step at the cursor already; then drops the oldest steps beyond the limit.
    void record_step() {
        if (content_ == history_[cursor_]) return;
        history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(cursor_) + 1, history_.end());
        if (saved_step_ && *saved_step_ > cursor_) saved_step_.reset();
        history_.push_back(content_);
        cursor_ = history_.size() - 1;
        while (history_limit_ != 0 && history_.size() > history_limit_) {
            history_.pop_front();
            --cursor_;
            if (saved_step_) {
                if (*saved_step_ == 0)
                    saved_step_.reset();
                else
                    --*saved_step_;
            }
        }
    }

    FolderWatchStarter watch_;
    std::optional<std::size_t> saved_step_;
    std::deque<F> history_;
    std::size_t cursor_ = 0;
    std::size_t history_limit_ = 0;
    std::optional<Watcher> watcher_;
    F content_;
    std::string saved_bytes_;
    std::optional<std::filesystem::path> path_;
    std::size_t backup_count_ = 1;
    bool checkpoint_pending_ = false;
};

}  // namespace filekeep
