#pragma once
// Where sampler sounds get their audio: a file path turned into one channel of 32-bit float
// samples at the engine's frame rate. The platform's loader reads and decodes files; tests hand
// in samples from memory. Whoever sets up rendering (the application, the command line) hands
// the loader in.

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace engine::system {

// Why a file gave no samples: it could not be opened (the system's reason), or what it holds
// could not be decoded (the decoder's reason). The message is the reason alone.
class SampleLoadError final : public common::ErrorBase {
public:
    enum class Kind { Open, Decode };

    static SampleLoadError open(std::string reason) { return {Kind::Open, std::move(reason)}; }
    static SampleLoadError decode(std::string reason) { return {Kind::Decode, std::move(reason)}; }

    Kind kind() const { return kind_; }
    std::string message() const override { return reason_; }

private:
    SampleLoadError(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}
    Kind kind_;
    std::string reason_;
};

class SampleLoader {
public:
    virtual ~SampleLoader() = default;

    // The file's samples: one channel (the average of its channels) at the engine's frame rate.
    // Called by several render threads at once, so it must be safe to call concurrently.
    virtual std::expected<std::vector<float>, SampleLoadError> load(
        const std::filesystem::path& path) const = 0;
};

}  // namespace engine::system
