#pragma once
// The atomic replacement of a file, written piece by piece. The pieces go to a temporary file of
// a name no one else uses, created next to the file it will replace and readable by its owner
// only; commit() flushes it to disk, gives it the permissions the replaced file had and renames
// it over the target. A writer dropped before a successful commit removes its temporary file, so
// the target keeps its old bytes whatever fails. The writer holds a lock on its temporary file
// while it lives; a temporary file that no one holds was left by a process killed while writing,
// and the next writer of the same target removes it. For output too large to assemble in memory
// first, and under every whole-file save.
//
// A target that is a symbolic link is not replaced: the file the link leads to is, and the link
// stays a link.
//
// A rename gives the target a new file: its other hard links keep the old one, and it belongs to
// whoever saved. So the new file takes the old one's owner, group, permissions and extended
// attributes (ACLs, security labels) first. Where that cannot be done, or the target has other
// links, or it is a mount point of its own (a bind-mounted file, which no rename can replace),
// the new bytes are copied into the target itself instead, but only when the owner allowed that
// because a copy of the old version is safe elsewhere; otherwise commit() refuses with a line
// that says why.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "filekeep/io_error.hpp"

namespace filekeep {

class AtomicWriter {
public:
    // Follows `path` through any symbolic links to the file it names (which need not exist yet)
    // and creates a new, empty temporary file in that file's folder, exclusively and without
    // following links, with mode 0600. Removes that target's temporary files that no living
    // writer holds first. Fails when the links loop or the folder cannot take the file.
    static std::expected<AtomicWriter, IoError> open(const std::filesystem::path& path);

    AtomicWriter(AtomicWriter&& other) noexcept;
    AtomicWriter& operator=(AtomicWriter&& other) noexcept;
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;
    ~AtomicWriter();

    // The file commit() replaces: the path given to open() with its links followed.
    const std::filesystem::path& target() const { return target_; }

    // Appends `bytes` at the end of what was written.
    std::expected<void, IoError> append(std::string_view bytes);
    // Overwrites bytes already written, from `offset` (a header filled in at the end).
    std::expected<void, IoError> write_at(std::uint64_t offset, std::string_view bytes);
    // The permissions sync() gives the file instead of those of the file it replaces (or, for a
    // new file, 0666 less the process's umask).
    void set_permissions(std::filesystem::perms permissions) { permissions_ = permissions; }
    // Lets commit() write into the target itself where a rename would lose something of it (see
    // above). Only for a caller that holds the old version safely elsewhere: a write in place
    // that fails part way leaves the target damaged.
    void allow_writing_in_place() { in_place_allowed_ = true; }
    // Ends the writing: gives the file the replaced file's owner and group, its permissions and
    // the replaced file's extended attributes, and flushes it to disk. From here on the new bytes
    // survive a crash in the temporary file while the target still holds the old ones; writing
    // more is refused. After a failure the temporary file is gone.
    std::expected<void, IoError> sync();
    // sync() when not done yet, then renames the file over the target (or writes it in place,
    // see above) and flushes the folder. After a failure the temporary file is gone and the
    // target untouched, unless a write in place failed or only the last flush of the folder did
    // (the new version is then in place, but may not survive a crash).
    std::expected<void, IoError> commit();

private:
    AtomicWriter(std::filesystem::path target, std::filesystem::path temp, int fd, int lock_fd)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd), lock_fd_(lock_fd) {}
    void discard();
    void release_lock();
    // What of the target a rename would lose, as the line that says so; none when nothing.
    std::optional<std::string> rename_loses() const;
    // Copies the temporary file's bytes into the target, then removes the temporary file.
    std::expected<void, IoError> write_in_place();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;       // -1 once committed or discarded
    int lock_fd_ = -1;  // holds the lock on the temporary file until it is renamed or removed
    bool synced_ = false;
    std::optional<std::filesystem::perms> permissions_;
    bool in_place_allowed_ = false;
    // What sync() could not give the new file (owner, permissions, an attribute).
    std::optional<std::string> not_kept_;
};

}  // namespace filekeep
