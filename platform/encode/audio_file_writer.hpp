#pragma once
// Encodes interleaved float audio into an audio file through libsndfile: 32-bit float WAV,
// 24-bit FLAC, Ogg Vorbis, Opus (resampled to 48 kHz when rendered at another rate) or MP3. The
// bytes go to a ByteSink, so the caller decides where the file lives and when it is put in
// place. Samples beyond [-1, 1] are clipped where the format stores integers, never wrapped.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "platform/encode/audio_format.hpp"
#include "platform/encode/byte_sink.hpp"
#include "platform/encode/encode_error.hpp"

namespace platform::encode {

class AudioFileWriter {
public:
    // Starts a file of `format` for audio of `channels` channels at `rate` into `sink`, which
    // must outlive the writer. "cannot write <format> files: ..." when this system's libsndfile
    // lacks the format; libsndfile's message when the header cannot be started (a failing sink's
    // own reason stays with the sink).
    static std::expected<AudioFileWriter, EncodeError> open(ByteSink& sink, AudioFormat format,
                                                            unsigned rate, unsigned channels);

    AudioFileWriter(AudioFileWriter&& other) noexcept;
    AudioFileWriter& operator=(AudioFileWriter&& other) noexcept;
    // Closes the encoder if finish() has not; what it writes then is for a file being discarded.
    ~AudioFileWriter();

    // Encodes `samples` (interleaved, whole frames).
    std::expected<void, EncodeError> write(std::span<const float> samples);
    // Flushes the encoder and completes the headers. Nothing may be written after it.
    std::expected<void, EncodeError> finish();

    // Frames handed to write() so far, at the rate given to open().
    std::uint64_t frames_written() const;

private:
    struct State;
    explicit AudioFileWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform::encode
