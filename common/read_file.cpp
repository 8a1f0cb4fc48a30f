#include "common/read_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace common {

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
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// The failure for a file of type `mode`, none for a regular file.
std::optional<SystemError> refusal(const std::filesystem::path& path, mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return SystemError(EISDIR);
    return SystemError(not_regular_file_code,
                       fmt::format("'{}' is not a regular file", path.string()));
}

}  // namespace

bool is_not_regular_file(const SystemError& error) {
    // The code alone is shared with other failures; the refusal has a text of its own.
    return error.code() == not_regular_file_code &&
           error.message() != system_error_text(not_regular_file_code);
}

std::expected<int, SystemError> open_regular_file(const std::filesystem::path& path) {
    // Opening some devices already acts (a tape rewinds, a modem line is raised): what the name
    // shows to be special is not opened at all.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        if (auto refused = refusal(path, st.st_mode)) return std::unexpected(std::move(*refused));
    // O_NONBLOCK keeps the open from waiting for a writer, should a FIFO have taken the name
    // since; the descriptor's own type decides.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return std::unexpected(SystemError(errno));
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(SystemError(errno));
    if (auto refused = refusal(path, st.st_mode)) return std::unexpected(std::move(*refused));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(SystemError(errno));
    return fd.release();
}

std::expected<std::string, SystemError> read_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes) {
    auto opened = open_regular_file(path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Fd fd(*opened);
    std::string bytes;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
        if (static_cast<std::uint64_t>(st.st_size) > max_bytes)
            return std::unexpected(SystemError(EFBIG));
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError(errno));
        }
        if (n == 0) return bytes;
        // A file that grows while it is read, or one whose size the system does not tell.
        if (static_cast<std::uint64_t>(n) > max_bytes - bytes.size())
            return std::unexpected(SystemError(EFBIG));
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace common
