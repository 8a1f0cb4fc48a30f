#include "platform/decode/file_samples.hpp"

#include <unistd.h>

#include <optional>
#include <string>

#include "common/read_file.hpp"
#include "platform/decode/decoder.hpp"

namespace platform::decode {

namespace {

// Why the file cannot be read, or none when it can be opened for reading. A FIFO or a device is
// refused without being opened blocking.
std::optional<std::string> open_failure(const std::filesystem::path& path) {
    auto fd = common::open_regular_file(path);
    if (!fd) return fd.error().message();
    ::close(*fd);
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
