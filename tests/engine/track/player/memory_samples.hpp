#pragma once
// Sample files from memory, for rendering without a disk or a decoder: a path's samples, or the
// failure a loader would report for it. It counts the loads, so that a test sees what a render
// caches.

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/system/sample_loader.hpp"

namespace player_test {

class MemorySamples final : public engine::system::SampleLoader {
public:
    MemorySamples() = default;
    // A copy has the same files and has counted as many loads.
    MemorySamples(const MemorySamples& other)
        : files(other.files), undecodable(other.undecodable), loads_(other.loads()) {}
    MemorySamples& operator=(const MemorySamples& other) {
        files = other.files;
        undecodable = other.undecodable;
        loads_ = other.loads();
        return *this;
    }

    // Samples by path text; a path that is not here fails to open.
    std::map<std::string, std::vector<float>> files;
    // Paths whose content does not decode, with the decoder's reason.
    std::map<std::string, std::string> undecodable;

    std::expected<std::vector<float>, engine::system::SampleLoadError> load(
        const std::filesystem::path& path) const override {
        ++loads_;
        using engine::system::SampleLoadError;
        if (auto it = files.find(path.string()); it != files.end()) return it->second;
        if (auto it = undecodable.find(path.string()); it != undecodable.end())
            return std::unexpected(SampleLoadError::decode(it->second));
        return std::unexpected(SampleLoadError::open("No such file or directory"));
    }

    // Calls of `load` so far.
    int loads() const { return loads_.load(); }

private:
    mutable std::atomic<int> loads_{0};
};

}  // namespace player_test
