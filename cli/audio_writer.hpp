#pragma once
// A file `render` writes, in the format its extension names: encoded on a thread of its own
// while the caller goes on mixing, and put in place atomically once finished. The queue between
// the two is bounded, so a slow disk or encoder holds the mixing back instead of filling memory.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "filekeep/atomic_writer.hpp"
#include "platform/encode/audio_file_writer.hpp"
#include "platform/encode/audio_format.hpp"

namespace cli {

class AudioWriter {
public:
    // The most frames a WAV file's 32-bit sizes can describe.
    static constexpr std::uint64_t max_wav_frames = (0xFFFFFFFFu - 50u) / 8u;
    // Samples go to the writing thread in chunks of this many frames, at most `max_queued` of
    // them at a time: about 1.3 MB per file held ahead.
    static constexpr std::size_t chunk_frames = 32768;
    static constexpr std::size_t max_queued = 4;

    // Starts the temporary file next to the file `path` names (or leads to, when it is a link)
    // and the encoder of `format` for stereo at the render rate. The error is the file's
    // (filekeep::IoError) or the encoder's (platform::encode::EncodeError). Not `threaded`:
    // the caller's pushes encode (one of many files, which would each take a thread).
    static std::expected<std::unique_ptr<AudioWriter>, common::AnyError> open(
        const std::filesystem::path& path, platform::encode::AudioFormat format,
        bool threaded = true);

    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;
    // Without a successful commit() the temporary file is removed and `path` left as it was.
    ~AudioWriter();

    // Queues interleaved stereo samples (an even count); waits while the queue is full.
    void push(std::span<const float> samples);
    // Queues `frames` frames of silence.
    void push_silence(std::uint64_t frames);
    // Frames queued so far.
    std::uint64_t frames() const { return frames_; }
    // Encodes what is queued, completes the file and flushes it to disk, not yet in place.
    std::expected<void, common::AnyError> finish();
    // Puts the finished file in place of the target.
    std::expected<void, common::AnyError> commit();

private:
    class Sink;
    AudioWriter(std::unique_ptr<Sink> sink, platform::encode::AudioFileWriter encoder,
                bool threaded);
    void hand_over();
    // The writing thread: `encode_loop`, and what ends it if anything escapes.
    void encode_queued();
    void encode_loop();
    void encode(const std::vector<float>& chunk);
    // Encodes `chunk`; the failure, if any (running out of memory too).
    std::optional<common::AnyError> encode_failure(const std::vector<float>& chunk);
    common::AnyError failure(const platform::encode::EncodeError& error) const;

    std::unique_ptr<Sink> sink_;
    platform::encode::AudioFileWriter encoder_;
    std::uint64_t frames_ = 0;
    std::vector<float> filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> queued_;
    std::vector<std::vector<float>> spare_;  // encoded chunks, kept for their capacity
    bool closing_ = false;
    std::optional<common::AnyError> error_;
    bool thread_failed_ = false;  // the writing thread ended on an exception
    std::thread thread_;          // not joinable: the caller encodes (no thread could be started)
};

}  // namespace cli
