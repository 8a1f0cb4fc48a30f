#include "filekeep/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace filekeep {

namespace {

// Closes a descriptor on every way out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting the result (a late write error can surface here).
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        if (n == 0) return std::unexpected(IoError::with_text("failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, IoError> write_and_flush(const std::filesystem::path& temp,
                                             std::string_view bytes) {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return std::unexpected(IoError::from_errno(errno));
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    if (::fsync(fd.get()) != 0) return std::unexpected(IoError::from_errno(errno));
    if (fd.close() != 0) return std::unexpected(IoError::from_errno(errno));
    return {};
}

// Makes the rename itself durable. Some file systems cannot flush a folder; the file is in place
// either way, so a failure here is not a failed save.
void flush_folder(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

std::expected<std::string, IoError> read_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(IoError::from_errno(errno));
    std::string bytes;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::filesystem::path temporary_path(const std::filesystem::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return std::filesystem::path(text + ".new");
}

std::expected<void, IoError> write_atomic(const std::filesystem::path& path,
                                          std::string_view bytes) {
    if (path.empty()) return std::unexpected(IoError::from_errno(ENOENT));
    const std::filesystem::path temp = temporary_path(path);

    if (auto written = write_and_flush(temp, bytes); !written) {
        ::unlink(temp.c_str());
        return written;
    }

    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) ::chmod(temp.c_str(), target.st_mode & 07777);

    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return std::unexpected(IoError::from_errno(code));
    }
    flush_folder(path);
    return {};
}

}  // namespace filekeep
