#include "common/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

private:
    int fd_;
};

}  // namespace

std::expected<std::string, SystemError> read_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(SystemError(errno));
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
