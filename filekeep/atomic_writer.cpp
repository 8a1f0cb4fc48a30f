#include "filekeep/atomic_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "filekeep/file_io.hpp"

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

}  // namespace

std::expected<AtomicWriter, IoError> AtomicWriter::open(const std::filesystem::path& path) {
    if (path.empty()) return std::unexpected(IoError::from_errno(ENOENT));
    std::filesystem::path temp = temporary_path(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    return AtomicWriter(path, std::move(temp), fd);
}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)) {}

AtomicWriter& AtomicWriter::operator=(AtomicWriter&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        fd_ = std::exchange(other.fd_, -1);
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
    if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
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
    if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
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

std::expected<void, IoError> AtomicWriter::commit() {
    if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
    auto fail = [this](int code) {
        discard();
        return std::unexpected(IoError::from_errno(code));
    };
    if (::fsync(fd_) != 0) return fail(errno);
    // Closing can report a late write error.
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0) {
        const int code = errno;
        ::unlink(temp_.c_str());
        return std::unexpected(IoError::from_errno(code));
    }
    struct stat target {};
    if (::stat(target_.c_str(), &target) == 0) ::chmod(temp_.c_str(), target.st_mode & 07777);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp_.c_str());
        return std::unexpected(IoError::from_errno(code));
    }
    flush_folder(target_);
    return {};
}

}  // namespace filekeep
