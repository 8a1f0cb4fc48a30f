#include "platform/decode/file_samples.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "common/system_error.hpp"
#include "platform/decode/decoder.hpp"

namespace platform::decode {

namespace {

// The system's reason why the file cannot be read, or none when it can be opened for reading.
std::optional<std::string> open_failure(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return common::system_error_text(errno);
    struct stat info {};
    const bool directory = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    if (directory) return common::system_error_text(EISDIR);
    return std::nullopt;
}

}  // namespace

std::expected<std::vector<float>, engine::system::SampleLoadError> FileSamples::load(
    const std::filesystem::path& path) const {
    using engine::system::SampleLoadError;
    if (std::optional<std::string> failure = open_failure(path))
        return std::unexpected(SampleLoadError::open(std::move(*failure)));
    auto decoded = decode_mono(path);
    if (!decoded) return std::unexpected(SampleLoadError::decode(decoded.error().message()));
    return std::move(*decoded);
}

std::shared_ptr<const engine::system::SampleLoader> file_samples() {
    static const auto shared = std::make_shared<const FileSamples>();
    return shared;
}

}  // namespace platform::decode
