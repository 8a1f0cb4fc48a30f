#pragma once
// Sample files on disk, decoded with FFmpeg: the sample loader the application and the command
// line render with.

#include <memory>

#include "engine/system/sample_loader.hpp"

namespace platform::decode {

// Opens the file (a failure to open it, or a folder, is an `Open` error with the system's text),
// then decodes it whole into one channel at the engine's frame rate (a `Decode` error with the
// decoder's text otherwise). Safe to call from several threads at once.
class FileSamples final : public engine::system::SampleLoader {
public:
    std::expected<std::vector<float>, engine::system::SampleLoadError> load(
        const std::filesystem::path& path) const override;
};

// One shared loader for the process.
std::shared_ptr<const engine::system::SampleLoader> file_samples();

}  // namespace platform::decode
