/*
 * Audio passes from write() through an optional resampler into libsndfile, whose encoded bytes
 * come back through the VirtualFile callbacks and land in the caller's sink. One heap-allocated
 * State holds the handle, the resampler and the virtual file, so the pointers given to libsndfile
 * stay valid when the writer is moved. The calls run open(), any number of write(), then finish(),
 * which drains the resampler before closing. A null handle in State marks a finished file.
 */
#include "platform/encode/audio_file_writer.hpp"

#include <fmt/format.h>
#include <sndfile.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/resample/fixed_resampler.hpp"

namespace platform::encode {
namespace {

int sndfile_format(AudioFormat format) {
    switch (format) {
        case AudioFormat::wav:
            return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        case AudioFormat::flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
        case AudioFormat::ogg:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case AudioFormat::opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case AudioFormat::mp3:
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    // Reached only for a value outside the enum; 0 is no valid libsndfile format, so the format
    // check in open() rejects it.
    return 0;
}

const char* format_name(AudioFormat format) {
    switch (format) {
        case AudioFormat::wav:
            return "WAV";
        case AudioFormat::flac:
            return "FLAC";
        case AudioFormat::ogg:
            return "Ogg Vorbis";
        case AudioFormat::opus:
            return "Opus";
        case AudioFormat::mp3:
            return "MP3";
    }
    return "";
}

// The file as libsndfile sees it through its virtual I/O: a position and a length over the
// sink. libsndfile reads nothing back when it writes. Some of its encoders (MPEG) go on past a
// failed write, so the failure is kept here too.
struct VirtualFile {
    ByteSink* sink = nullptr;
    sf_count_t position = 0;
    sf_count_t length = 0;
    // Set by the first failed write and never cleared, so encode(), open() and finish() can report
    // a failure that libsndfile itself passed over.
    bool failed = false;

    // `user` is the VirtualFile pointer that open() hands to sf_open_virtual.
    static VirtualFile& of(void* user) { return *static_cast<VirtualFile*>(user); }
    static sf_count_t get_length(void* user) { return of(user).length; }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        VirtualFile& file = of(user);
        // A base of 0 serves SEEK_SET. With a length of 100, an offset of -4 from SEEK_END gives
        // position 96.
        sf_count_t base = 0;
        if (whence == SEEK_CUR) base = file.position;
        if (whence == SEEK_END) base = file.length;
        if (base + offset < 0) return -1;
        file.position = base + offset;
        return file.position;
    }
    static sf_count_t read(void*, sf_count_t, void*) { return 0; }
    static sf_count_t write(const void* data, sf_count_t count, void* user) {
        VirtualFile& file = of(user);
        if (count <= 0) return 0;
        const std::string_view bytes(static_cast<const char*>(data),
                                     static_cast<std::size_t>(count));
        // After one failure the sink is not called again, so no later bytes are placed after a
        // gap.
        if (file.failed || !file.sink->write_at(static_cast<std::uint64_t>(file.position), bytes)) {
            file.failed = true;
            return 0;
        }
        file.position += count;
        // Rewriting a header must not shorten the file: with 1000 bytes written, going back to 0
        // and writing 44 leaves the position at 44 and the length at 1000.
        file.length = std::max(file.length, file.position);
        return count;
    }
    static sf_count_t tell(void* user) { return of(user).position; }
};

}  // namespace

// Everything libsndfile refers to while the file is open. It must stay at one address, because the
// handle keeps a pointer to `file`.
struct AudioFileWriter::State {
    VirtualFile file;
    // The callbacks are in the order of SF_VIRTUAL_IO's fields: length, seek, read, write, tell.
    SF_VIRTUAL_IO io{&VirtualFile::get_length, &VirtualFile::seek, &VirtualFile::read,
                     &VirtualFile::write, &VirtualFile::tell};
    SNDFILE* sndfile = nullptr;
    unsigned channels = 0;
    std::uint64_t frames = 0;
    std::optional<resample::FixedResampler> resampler;
    std::vector<float> resampled;

    // Closing can still write through `file` to the sink, so the sink must be alive here. The
    // members are destroyed only after this body has run.
    ~State() {
        if (sndfile != nullptr) sf_close(sndfile);
    }

    // Takes samples at the file's stored rate. The division turns samples into frames: 960 floats
    // in 2 channels are 480 frames.
    std::expected<void, EncodeError> encode(std::span<const float> samples) {
        const auto count = static_cast<sf_count_t>(samples.size() / channels);
        // Empty input is a success, as is a resampler that has produced no output for a block.
        if (count == 0) return {};
        if (sf_writef_float(sndfile, samples.data(), count) != count || file.failed)
            return std::unexpected(failure());
        return {};
    }

    // The sink's failure is checked first because libsndfile may hold no error of its own for it.
    EncodeError failure() const {
        if (file.failed) return EncodeError("the file could not be written");
        return EncodeError(sf_strerror(sndfile));
    }
};

std::expected<AudioFileWriter, EncodeError> AudioFileWriter::open(ByteSink& sink,
                                                                  AudioFormat format, unsigned rate,
                                                                  unsigned channels) {
    // Both write() and encode() divide by the channel count, so zero has to be refused here.
    if (channels == 0 || rate == 0)
        return std::unexpected(EncodeError("an audio file needs channels and a rate"));
    auto state = std::make_unique<State>();
    state->file.sink = &sink;
    state->channels = channels;
    const unsigned stored_rate = file_rate(format, rate);
    SF_INFO info{};
    info.samplerate = static_cast<int>(stored_rate);
    info.channels = static_cast<int>(channels);
    info.format = sndfile_format(format);
    // Checked before the handle is opened, so an unsupported format leaves the sink untouched.
    if (sf_format_check(&info) == 0)
        return std::unexpected(EncodeError(
            fmt::format("cannot write {} files: this system's libsndfile ({}) lacks the format",
                        format_name(format), sf_version_string())));
    // Only Opus can get a different stored rate: 44100 Hz audio is converted to 48000 Hz, while
    // 24000 Hz audio goes straight to the encoder.
    if (stored_rate != rate) {
        auto resampler = resample::FixedResampler::create(channels, rate, stored_rate);
        if (!resampler) return std::unexpected(EncodeError(resampler.error().message()));
        state->resampler.emplace(std::move(*resampler));
    }
    state->sndfile = sf_open_virtual(&state->io, SFM_WRITE, &info, &state->file);
    // There is no handle to ask after a failed open, so the null argument fetches libsndfile's
    // global error.
    if (state->sndfile == nullptr) return std::unexpected(EncodeError(sf_strerror(nullptr)));
    // Opening can succeed although a header write failed. Returning here destroys State, which
    // closes the handle.
    if (state->file.failed) return std::unexpected(EncodeError("the file could not be written"));
    // The PEAK chunk carries the time of writing: without it a render's bytes repeat exactly.
    if (format == AudioFormat::wav)
        sf_command(state->sndfile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Floats at or past full scale become the largest integer instead of wrapping around.
    sf_command(state->sndfile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return AudioFileWriter(std::move(state));
}

AudioFileWriter::AudioFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moved-from writer has no State, so it may only be destroyed or assigned to.
AudioFileWriter::AudioFileWriter(AudioFileWriter&& other) noexcept = default;
AudioFileWriter& AudioFileWriter::operator=(AudioFileWriter&& other) noexcept = default;
AudioFileWriter::~AudioFileWriter() = default;

std::uint64_t AudioFileWriter::frames_written() const {
    return state_->frames;
}

std::expected<void, EncodeError> AudioFileWriter::write(std::span<const float> samples) {
    State& s = *state_;
    if (s.sndfile == nullptr) return std::unexpected(EncodeError("the file is already finished"));
    // Counted before resampling and encoding, so the total stays at the caller's rate and includes
    // a block whose encoding then fails.
    s.frames += samples.size() / s.channels;
    if (!s.resampler) return s.encode(samples);
    // The buffer is emptied but keeps its capacity for the next block.
    s.resampled.clear();
    if (auto converted = s.resampler->convert(samples, false, s.resampled); !converted)
        return std::unexpected(EncodeError(converted.error().message()));
    return s.encode(s.resampled);
}

std::expected<void, EncodeError> AudioFileWriter::finish() {
    State& s = *state_;
    if (s.sndfile == nullptr) return std::unexpected(EncodeError("the file is already finished"));
    if (s.resampler) {
        s.resampled.clear();
        // Empty input with the flag set to true marks the end of the stream, and the frames the
        // resampler still held are encoded before the file is closed.
        if (auto converted = s.resampler->convert({}, true, s.resampled); !converted)
            return std::unexpected(EncodeError(converted.error().message()));
        if (auto encoded = s.encode(s.resampled); !encoded) return encoded;
    }
    sf_write_sync(s.sndfile);
    const int closed = sf_close(s.sndfile);
    // The handle is gone whatever sf_close returned. Clearing it keeps the destructor from closing
    // it twice and makes later write() or finish() calls fail.
    s.sndfile = nullptr;
    // Tested after closing, since the last blocks and header updates may be written only then.
    if (s.file.failed) return std::unexpected(EncodeError("the file could not be written"));
    // The text is looked up by error number because the handle no longer exists.
    if (closed != 0) return std::unexpected(EncodeError(sf_error_number(closed)));
    return {};
}

}  // namespace platform::encode
