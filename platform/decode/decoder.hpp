#pragma once
// Audio file decoding through FFmpeg: the format is recognised from the content (WAV, MP3, Ogg
// Vorbis, FLAC, AAC in MP4, ...). A decoder is a sample source of 32-bit float samples with the
// file's channel count and rate. It allocates while decoding, so a sink feeds it through a
// producer thread rather than on the audio thread.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "engine/system/sample_source.hpp"

namespace platform::decode {

// A file's own title and artist tags (ID3, Vorbis comments, ...), when it has them.
struct Tags {
    std::optional<std::string> title;
    std::optional<std::string> artist;
};

class Decoder final : public engine::system::SampleSource {
public:
    // Errors are one line: the system's text when the file cannot be opened, else "not an audio
    // file", "no audio stream", "unsupported audio codec", "unsupported audio format" (a variant
    // FFmpeg cannot read, such as a big-endian extensible WAV), "could not read file",
    // "unsupported sample rate" (above 768000 Hz), ... FFmpeg may allocate at most 128 MiB at once
    // from then on, whatever a file's headers claim.
    static std::expected<std::unique_ptr<Decoder>, common::TextError> try_create(
        const std::filesystem::path& path);

    ~Decoder() override;

    unsigned channels() const override;
    unsigned sample_rate() const override;
    std::size_t fill(std::span<float> out) override;
    std::optional<common::Duration> total_duration() const override;
    // Lands exactly on the sample at `position` (the end when beyond it).
    std::expected<void, common::TextError> try_seek(common::Duration position) override;
    bool real_time_safe() const override { return false; }
    // Read when the file is opened; tags with empty text count as absent.
    const Tags& tags() const;

    struct Impl;

private:
    explicit Decoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Decodes a whole file into one channel (the average of its channels) at the engine's frame rate.
// A file longer than an hour fails ("longer than an hour") before it is resampled.
std::expected<std::vector<float>, common::TextError> decode_mono(const std::filesystem::path& path);

}  // namespace platform::decode
