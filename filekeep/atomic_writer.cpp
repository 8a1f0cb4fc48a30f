#include "filekeep/atomic_writer.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "common/system_error.hpp"
#include "common/text.hpp"
#include "filekeep/file_io.hpp"
#include "filekeep/paths.hpp"

namespace filekeep {

namespace {

// Makes the folder's entries durable: the temporary file's before the rename, the rename itself
// after. Some file systems cannot flush a folder (EINVAL, ENOTSUP): the entries are in place
// either way, so that is no failure; an I/O error is.
std::expected<void, IoError> flush_folder(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    const int flushed = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    if (flushed != 0 && code != EINVAL && code != ENOTSUP && code != EROFS)
        return std::unexpected(IoError::from_errno(code));
    return {};
}

// The replaced file's extended attributes (ACLs, security labels, user attributes) on `fd`. The
// first that cannot be set is named in the line returned; none when all are kept.
std::optional<std::string> copy_attributes(const std::filesystem::path& from, int fd) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
        if (size <= 0) return std::nullopt;  // none, or a file system without them
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return std::nullopt;  // grew meanwhile: ask again
    }
    std::vector<char> value;
    std::vector<char> present;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        const ssize_t size = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) continue;  // gone meanwhile, or not ours to read
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0) continue;
        value.resize(static_cast<std::size_t>(got));
        // The new file may have it already (a label the policy gives every file of the folder).
        present.resize(value.size() + 1);
        const ssize_t has = ::fgetxattr(fd, name.c_str(), present.data(), present.size());
        if (has == got && std::equal(value.begin(), value.end(), present.begin())) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return fmt::format("could not copy the attribute '{}' of '{}': {}", name, from.string(),
                               common::system_error_text(errno));
    }
    return std::nullopt;
}

// The process's umask, read without changing it (umask() can only be read by setting it, which
// would race with other threads creating files). Unknown, it is taken as 077: a new file is then
// left readable by its owner only rather than opened up.
mode_t process_umask() {
    constexpr mode_t unknown = 077;
    const auto status = read_file("/proc/self/status");
    if (!status) return unknown;
    const std::string_view key = "\nUmask:";
    const std::size_t at = status->find(key);
    if (at == std::string::npos) return unknown;
    const char* digits = status->c_str() + at + key.size();
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits, &end, 8);
    if (end == digits || value > 0777) return unknown;
    return static_cast<mode_t>(value);
}

// Longest file name most file systems take.
constexpr std::size_t max_name_bytes = 255;
constexpr std::string_view temp_suffix = ".new";

// The part of the temporary files' names before ".XXXXXX.new": `name`, cut to whole characters
// where the whole would not fit.
std::string temporary_stem(std::string name) {
    const std::size_t room = max_name_bytes - (7 + temp_suffix.size());
    if (name.size() > room) {
        // Whole characters only, so that the name stays the text it was.
        std::size_t kept = 0;
        for (std::size_t length = 0; kept < name.size(); kept += length) {
            length = common::decode_utf8(name, kept).length;
            if (kept + length > room) break;
        }
        name.resize(kept);
    }
    return name;
}

// Whether `entry` is named as a temporary file of `stem` is: "<stem>.XXXXXX.new", the X's from
// the letters and digits mkostemps draws.
bool is_temporary_of(std::string_view entry, std::string_view stem) {
    if (entry.size() != stem.size() + 7 + temp_suffix.size()) return false;
    if (!entry.starts_with(stem) || entry[stem.size()] != '.' || !entry.ends_with(temp_suffix))
        return false;
    const std::string_view random = entry.substr(stem.size() + 1, 6);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Removes the temporary files of `stem` in `folder` that no writer holds any more: a process
// killed while saving leaves its temporary file behind, and nothing else would ever remove it.
// A living writer keeps its file locked, so only files whose lock can be taken go; a link, a
// folder, another user's file or one on a file system without locks stays. Failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view stem) {
    std::error_code ec;
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path& entry = it->path();
        if (!is_temporary_of(entry.filename().native(), stem)) continue;
        const int fd = ::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(entry.c_str());
        ::close(fd);
    }
}

// Whether `fd` is still the file at `path`.
bool still_named(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

struct Temporary {
    std::filesystem::path path;
    int fd = -1;
    int lock_fd = -1;  // -1 where the file system takes no locks
};

// Creates "<stem>.XXXXXX.new" in `folder`, the X's random, retrying while the name is taken, and
// locks it for as long as the writer lives. mkostemps opens with O_CREAT | O_EXCL, which never
// follows a link, and mode 0600. The lock sits on a second descriptor of the same open file, so
// that it outlasts the closing of the first before the rename.
std::expected<Temporary, IoError> create_temporary(const std::filesystem::path& folder,
                                                   const std::string& stem) {
    for (int attempt = 0;; ++attempt) {
        std::string pattern = (folder / (stem + ".XXXXXX")).native();
        pattern += temp_suffix;
        const int fd = ::mkostemps(pattern.data(), static_cast<int>(temp_suffix.size()), O_CLOEXEC);
        if (fd < 0) return std::unexpected(IoError::from_errno(errno));
        const int lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lock_fd < 0) {
            const int code = errno;
            ::close(fd);
            ::unlink(pattern.c_str());
            return std::unexpected(IoError::from_errno(code));
        }
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            // Another save's clean-up may have taken the file for stale in the moment before the
            // lock and removed it: then the name is no longer ours, and another is drawn.
            if (still_named(fd, pattern))
                return Temporary{std::filesystem::path(std::move(pattern)), fd, lock_fd};
        } else if (errno != EWOULDBLOCK || attempt >= 100) {
            // No locks here: the file is unprotected, but clean-ups cannot lock it either and
            // leave it alone.
            ::close(lock_fd);
            return Temporary{std::filesystem::path(std::move(pattern)), fd, -1};
        }
        // A clean-up holds the lock and is about to remove the file.
        ::close(lock_fd);
        ::close(fd);
    }
}

}  // namespace

std::expected<AtomicWriter, IoError> AtomicWriter::open(const std::filesystem::path& path) {
    if (path.empty()) return std::unexpected(IoError::from_errno(ENOENT));
    auto target = followed_links(path);
    if (!target) return std::unexpected(target.error());
    // A path that ends in a separator, ".", ".." or a root names a folder, never a file.
    const std::filesystem::path name = target->filename();
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(IoError::from_errno(EISDIR));
    const std::string stem = temporary_stem(name.native());
    remove_stale_temporaries(target->parent_path(), stem);
    auto temp = create_temporary(target->parent_path(), stem);
    if (!temp) return std::unexpected(temp.error());
    return AtomicWriter(std::move(*target), std::move(temp->path), temp->fd, temp->lock_fd);
}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      synced_(other.synced_),
      permissions_(other.permissions_),
      in_place_allowed_(other.in_place_allowed_),
      not_kept_(std::move(other.not_kept_)) {}

AtomicWriter& AtomicWriter::operator=(AtomicWriter&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        fd_ = std::exchange(other.fd_, -1);
        lock_fd_ = std::exchange(other.lock_fd_, -1);
        synced_ = other.synced_;
        permissions_ = other.permissions_;
        in_place_allowed_ = other.in_place_allowed_;
        not_kept_ = std::move(other.not_kept_);
    }
    return *this;
}

AtomicWriter::~AtomicWriter() {
    discard();
}

void AtomicWriter::discard() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
        ::unlink(temp_.c_str());
    }
    // Only once the file is gone, so that no clean-up takes it for stale before.
    release_lock();
}

void AtomicWriter::release_lock() {
    if (lock_fd_ >= 0) ::close(std::exchange(lock_fd_, -1));
}

std::expected<void, IoError> AtomicWriter::append(std::string_view bytes) {
    if (fd_ < 0 || synced_) return std::unexpected(IoError::from_errno(EBADF));
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        if (n == 0) return std::unexpected(IoError::with_text("failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, IoError> AtomicWriter::write_at(std::uint64_t offset, std::string_view bytes) {
    if (fd_ < 0 || synced_) return std::unexpected(IoError::from_errno(EBADF));
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        if (n == 0) return std::unexpected(IoError::with_text("failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

std::expected<void, IoError> AtomicWriter::sync() {
    if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
    if (synced_) return {};
    struct stat target {};
    const bool replaces = ::stat(target_.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    mode_t mode = 0;
    if (permissions_)
        mode = static_cast<mode_t>(*permissions_) & 07777;
    else if (replaces)
        mode = target.st_mode & 07777;
    else
        mode = 0666 & ~process_umask();
    // Through the descriptor: the name in a shared folder could have been swapped meanwhile.
    // The owner first, because a change of owner clears the set-user-ID bits fchmod sets.
    struct stat made {};
    if (replaces && ::fstat(fd_, &made) == 0 &&
        (made.st_uid != target.st_uid || made.st_gid != target.st_gid) &&
        ::fchown(fd_, target.st_uid, target.st_gid) != 0)
        not_kept_ = fmt::format(
            "'{}' belongs to another user or group, which a new file of "
            "this user could not keep ({})",
            target_.string(), common::system_error_text(errno));
    if (::fchmod(fd_, mode) != 0) {
        // Some file systems have no modes of their own (vfat, many FUSE mounts) and refuse: what
        // the file shows then decides.
        const int code = errno;
        if (::fstat(fd_, &made) != 0 || (made.st_mode & 07777) != mode)
            not_kept_ = fmt::format("could not give the new '{}' the permissions {:04o} ({})",
                                    target_.string(), mode, common::system_error_text(code));
    }
    if (replaces && !permissions_)
        if (auto lost = copy_attributes(target_, fd_)) not_kept_ = std::move(lost);
    if (::fsync(fd_) != 0) {
        const int code = errno;
        discard();
        return std::unexpected(IoError::from_errno(code));
    }
    synced_ = true;
    return {};
}

std::optional<std::string> AtomicWriter::rename_loses() const {
    if (not_kept_) return not_kept_;
    struct stat target {};
    if (::stat(target_.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return std::nullopt;
    if (target.st_nlink > 1)
        return fmt::format("'{}' has {} hard links, which a new file would not keep",
                           target_.string(), target.st_nlink);
    return std::nullopt;
}

std::expected<void, IoError> AtomicWriter::write_in_place() {
    const auto fail = [this](int code) {
        discard();
        return std::unexpected(IoError::from_errno(code));
    };
    const int out = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (out < 0) return fail(errno);
    struct stat st {};
    if (::fstat(out, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(out);
        return fail(EINVAL);
    }
    char buffer[64 * 1024];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int code = errno;
            ::close(out);
            return fail(code);
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t n =
                ::pwrite(out, buffer + done, static_cast<std::size_t>(got - done), offset + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int code = n < 0 ? errno : EIO;
                ::close(out);
                return fail(code);
            }
            done += n;
        }
        offset += got;
    }
    if (::ftruncate(out, offset) != 0 || ::fsync(out) != 0) {
        const int code = errno;
        ::close(out);
        return fail(code);
    }
    if (::close(out) != 0) return fail(errno);
    discard();
    return {};
}

std::expected<void, IoError> AtomicWriter::commit() {
    if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
    if (auto synced = sync(); !synced) return synced;
    if (std::optional<std::string> loses = rename_loses()) {
        if (in_place_allowed_) return write_in_place();
        discard();
        return std::unexpected(IoError::with_text(std::move(*loses)));
    }
    // A folder that cannot take the new entry durably fails here, with the target as it was.
    if (auto flushed = flush_folder(target_); !flushed) {
        discard();
        return flushed;
    }
    // Closing can report a late write error.
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0) {
        const int code = errno;
        ::unlink(temp_.c_str());
        release_lock();
        return std::unexpected(IoError::from_errno(code));
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int code = errno;
        // A file mounted on its own (a bind mount of a single file) cannot be renamed over.
        if ((code == EBUSY || code == EXDEV) && in_place_allowed_) {
            fd_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ >= 0) return write_in_place();
        }
        ::unlink(temp_.c_str());
        release_lock();
        return std::unexpected(IoError::from_errno(code));
    }
    release_lock();
    // The new version is in place; only its surviving a crash is in doubt.
    return flush_folder(target_);
}

}  // namespace filekeep
