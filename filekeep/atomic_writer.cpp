#include "filekeep/atomic_writer.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "common/text.hpp"
#include "filekeep/file_io.hpp"
#include "filekeep/paths.hpp"

namespace filekeep {

namespace {

// Makes the rename itself durable. Some file systems cannot flush a folder; the file is in place
// either way, so a failure here is not a failed save.
void flush_folder(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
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

// Creates "<name>.XXXXXX.new" in `folder`, the X's random, retrying while the name is taken.
// mkostemps opens with O_CREAT | O_EXCL, which never follows a link, and mode 0600.
std::expected<std::pair<std::filesystem::path, int>, IoError> create_temporary(
    const std::filesystem::path& folder, std::string name) {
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
    std::string pattern = (folder / (name + ".XXXXXX")).native();
    pattern += temp_suffix;
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(temp_suffix.size()), O_CLOEXEC);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    return std::pair{std::filesystem::path(std::move(pattern)), fd};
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
    auto temp = create_temporary(target->parent_path(), name.native());
    if (!temp) return std::unexpected(temp.error());
    return AtomicWriter(std::move(*target), std::move(temp->first), temp->second);
}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      synced_(other.synced_),
      permissions_(other.permissions_) {}

AtomicWriter& AtomicWriter::operator=(AtomicWriter&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        fd_ = std::exchange(other.fd_, -1);
        synced_ = other.synced_;
        permissions_ = other.permissions_;
    }
    return *this;
}

AtomicWriter::~AtomicWriter() {
    discard();
}

void AtomicWriter::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temp_.c_str());
    fd_ = -1;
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
    mode_t mode = 0;
    struct stat target {};
    if (permissions_)
        mode = static_cast<mode_t>(*permissions_) & 07777;
    else if (::stat(target_.c_str(), &target) == 0)
        mode = target.st_mode & 07777;
    else
        mode = 0666 & ~process_umask();
    // Through the descriptor: the name in a shared folder could have been swapped meanwhile.
    ::fchmod(fd_, mode);
    if (::fsync(fd_) != 0) {
        const int code = errno;
        discard();
        return std::unexpected(IoError::from_errno(code));
    }
    synced_ = true;
    return {};
}

std::expected<void, IoError> AtomicWriter::commit() {
    if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
    if (auto synced = sync(); !synced) return synced;
    // Closing can report a late write error.
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0) {
        const int code = errno;
        ::unlink(temp_.c_str());
        return std::unexpected(IoError::from_errno(code));
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp_.c_str());
        return std::unexpected(IoError::from_errno(code));
    }
    flush_folder(target_);
    return {};
}

}  // namespace filekeep
