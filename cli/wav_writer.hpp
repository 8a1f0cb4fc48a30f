#pragma once
// The file `render` writes: 32-bit float stereo WAV at 44100 Hz, written on a thread of its own
// while the caller goes on mixing, and put in place atomically once finished. The queue between
// the two is bounded, so a slow disk holds the mixing back instead of filling memory.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "filekeep/atomic_writer.hpp"

namespace cli {

class WavWriter {
public:
    // The most frames a WAV file's 32-bit sizes can describe.
    static constexpr std::uint64_t max_frames = (0xFFFFFFFFu - 50u) / 8u;

    // Starts the temporary file next to the file `path` names, or leads to when it is a link.
    static std::expected<std::unique_ptr<WavWriter>, filekeep::IoError> open(
        const std::filesystem::path& path);

    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    // Without a successful finish() the temporary file is removed and `path` left as it was.
    ~WavWriter();

    // Queues interleaved stereo samples (an even count); waits while the queue is full.
    void push(std::span<const float> samples);
    // Writes what is queued and the header, then replaces the target.
    std::expected<void, filekeep::IoError> finish();

private:
    explicit WavWriter(filekeep::AtomicWriter file);
    void hand_over();
    void write_queued();
    void store(const std::string& chunk);

    filekeep::AtomicWriter file_;
    std::uint64_t frames_ = 0;
    std::string filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queued_;
    std::vector<std::string> spare_;  // written chunks, kept for their capacity
    bool closing_ = false;
    std::optional<filekeep::IoError> error_;
    std::thread thread_;  // not joinable: the caller writes (no thread could be started)
};

}  // namespace cli
