/*
 * Encodes stereo test signals through AudioFileWriter into memory and decodes the resulting bytes
 * again to compare length, rate, level or exact samples with the input. The shared helper opens a
 * writer on a sink, feeds it interleaved floats in pieces, finishes it and only then takes the
 * bytes. The same sink with a small capacity refuses writes, which shows that a failing
 * destination is reported to the caller. The last test needs no encoding: it maps paths to formats
 * and input rates to file rates.
 */
#include "platform/encode/audio_file_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "platform/encode/audio_format.hpp"
#include "tests/platform/encode/read_audio.hpp"

namespace {

using platform::encode::AudioFileWriter;
using platform::encode::AudioFormat;
using platform::encode::ByteSink;

// A file in memory that fails every write once `capacity` bytes would be passed.
class MemorySink final : public ByteSink {
public:
    explicit MemorySink(std::size_t capacity = std::numeric_limits<std::size_t>::max())
        : capacity_(capacity) {}
    // Takes writes at any offset, so bytes already stored can be overwritten later. A write that
    // would pass the capacity is refused whole: with a capacity of 2000, 100 bytes at offset 1950
    // store nothing.
    bool write_at(std::uint64_t offset, std::string_view bytes) override {
        if (offset + bytes.size() > capacity_) {
            ++failures;
            return false;
        }
        // std::string::replace throws when the offset lies past the end, so the string grows first
        // and any gap is filled with zero bytes. Ten bytes at offset 100 of an empty file make it
        // 110 long.
        if (bytes_.size() < offset + bytes.size()) bytes_.resize(offset + bytes.size());
        bytes_.replace(offset, bytes.size(), bytes);
        return true;
    }
    const std::string& bytes() const { return bytes_; }
    int failures = 0;

private:
    std::size_t capacity_;
    std::string bytes_;
};

// Stereo test signal: 440 Hz at 0.5 on the left, 660 Hz at 0.25 on the right.
std::vector<float> tones(std::size_t frames) {
    // The channels differ in pitch and level, with an RMS of about 0.354 against 0.177, so swapped
    // or mixed channels fail the level check.
    std::vector<float> samples(2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / 44100.0;
        samples[2 * f] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * t));
        samples[2 * f + 1] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 660 * t));
    }
    return samples;
}

// Writes `samples` in pieces of `piece` frames and returns the file's bytes.
std::string encode(AudioFormat format, const std::vector<float>& samples, std::size_t piece) {
    MemorySink sink;
    auto writer = AudioFileWriter::open(sink, format, 44100, 2);
    EXPECT_TRUE(writer.has_value()) << (writer ? "" : writer.error().message());
    if (!writer) return {};
    // Positions count floats, two to a frame. With pieces of 1001 frames, 44877 frames go out as
    // 44 full pieces and one of 833; an empty signal is opened and finished without any write.
    for (std::size_t at = 0; at < samples.size(); at += 2 * piece) {
        const std::size_t n = std::min(2 * piece, samples.size() - at);
        EXPECT_TRUE(writer->write(std::span<const float>(samples.data() + at, n)).has_value());
    }
    // Counts frames as they were handed in, so the figure is the same for Opus even though its
    // file holds another number at 48 kHz.
    EXPECT_EQ(writer->frames_written(), samples.size() / 2);
    EXPECT_TRUE(writer->finish().has_value());
    return sink.bytes();
}

TEST(AudioFileWriter, EveryFormatReadsBackWithItsLengthRateAndLevel) {
    struct Case {
        AudioFormat format;
        int rate;
        double level_tolerance;  // relative, of each channel's RMS
    };
    const Case cases[] = {
        {AudioFormat::wav, 44100, 1e-7}, {AudioFormat::flac, 44100, 1e-5},
        {AudioFormat::ogg, 44100, 0.03}, {AudioFormat::opus, 48000, 0.03},
        {AudioFormat::mp3, 44100, 0.03},
    };
    // No frames at all, fewer than the 1152 of one MP3 frame, and a length of over a second for
    // the level check.
    for (const std::size_t frames : {std::size_t{0}, std::size_t{1000}, std::size_t{44100 + 777}}) {
        const std::vector<float> samples = tones(frames);
        for (const Case& c : cases) {
            const std::string name = std::string(platform::encode::extension(c.format)) + " of " +
                                     std::to_string(frames);
            const encode_test::Decoded decoded =
                encode_test::read_audio_bytes(encode(c.format, samples, 1001));
            // libsndfile reads no empty FLAC, Opus or MP3 file back (ffmpeg does).
            if (frames == 0 && decoded.channels == 0 && c.format != AudioFormat::wav &&
                c.format != AudioFormat::ogg)
                continue;
            ASSERT_EQ(decoded.channels, 2) << name;
            EXPECT_EQ(decoded.rate, c.rate) << name;
            // Opus holds 48 kHz: the length scales by 48000 / 44100, rounded. Every format gives
            // back exactly the frames written, without the encoders' padding.
            const auto expected = static_cast<std::size_t>(
                std::llround(static_cast<double>(frames) * c.rate / 44100.0));
            // For Opus, 1000 frames become 1088 (1088.4 rounded) and 44877 become 48846 (48845.7
            // rounded).
            EXPECT_EQ(decoded.frames(), expected) << name;
            // A wrong length also skips the level check, because its window is computed from the
            // expected length and could reach past the decoded samples.
            if (frames < 44100 || decoded.frames() != expected) continue;
            // The level away from the ends, where the codecs' and the resampler's edges lie.
            const std::size_t first = expected / 10, last = expected - expected / 10;
            for (int channel = 0; channel < 2; ++channel) {
                // Each side is measured over its own middle 80 percent, in its own frames: for
                // Opus, 4487 to 40390 of the input against 4884 to 43962 of the output.
                const double want = encode_test::channel_rms(samples, 2, channel, frames / 10,
                                                             frames - frames / 10);
                const double got =
                    encode_test::channel_rms(decoded.samples, 2, channel, first, last);
                EXPECT_NEAR(got / want, 1.0, c.level_tolerance) << name << " channel " << channel;
            }
        }
    }
}

TEST(AudioFileWriter, FloatWavKeepsEverySampleAndRepeatsItsBytes) {
    std::vector<float> samples = tones(3000);
    samples[10] = 1.75f;  // beyond full scale stays as it is in floats
    // Below the smallest normal float, so flushing such values to zero on the way would show.
    samples[11] = -3.0e-39f;
    const std::string bytes = encode(AudioFormat::wav, samples, 64);
    const encode_test::Decoded decoded = encode_test::read_audio_bytes(bytes);
    ASSERT_EQ(decoded.samples.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(decoded.samples[i], samples[i]) << i;
    // Neither the size of the pieces nor anything that changes between runs, such as a time stamp,
    // may reach the file. Comparing inside EXPECT_TRUE keeps a failure from printing the binary
    // contents.
    EXPECT_TRUE(encode(AudioFormat::wav, samples, 1000) == bytes) << "same samples, same bytes";
}

TEST(AudioFileWriter, FlacRoundsTo24BitsAndClipsAtFullScaleInsteadOfWrapping) {
    const float step = 1.0f / 8388608.0f;  // 2^-23
    const std::vector<float> values = {0.0f,   step / 3, 0.25f, -0.5f,   0.999999f, 1.0f,
                                       1.001f, 1.5f,     -1.0f, -1.001f, -1.5f,     0.7f};
    std::vector<float> samples;
    // Each value is paired with its negative, so both ends of the range are clipped in both
    // channels.
    for (const float v : values) samples.insert(samples.end(), {v, -v});
    const encode_test::Decoded decoded =
        encode_test::read_audio_bytes(encode(AudioFormat::flac, samples, 5));
    ASSERT_EQ(decoded.samples.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float clipped = std::clamp(samples[i], -1.0f, 1.0f);
        // The largest 24-bit code is 8388607, so 1.0 reads back one step low and the tolerance
        // must allow a whole step, not half. A value that wrapped would land near the opposite
        // end, about 2 away.
        EXPECT_NEAR(decoded.samples[i], clipped, step + 1e-9)
            << "sample " << i << " = " << samples[i];
    }
}

TEST(AudioFileWriter, AFailingDestinationFailsTheFile) {
    const std::vector<float> samples = tones(20000);
    for (const AudioFormat format : {AudioFormat::wav, AudioFormat::flac, AudioFormat::mp3}) {
        for (const std::size_t capacity : {std::size_t{0}, std::size_t{2000}}) {
            MemorySink sink(capacity);
            auto writer = AudioFileWriter::open(sink, format, 44100, 2);
            // An encoder may hold data back, so the error may surface on opening, on a write or
            // only on finishing. Any of these counts, and the first one ends the run.
            bool failed = !writer;
            if (writer) {
                // The 40000 floats divide evenly by 2000, so the fixed span length never runs past
                // the end.
                for (std::size_t at = 0; at < samples.size() && !failed; at += 2000)
                    failed = !writer->write(std::span<const float>(samples.data() + at, 2000));
                if (!failed) failed = !writer->finish();
            }
            EXPECT_TRUE(failed) << static_cast<int>(format) << " into " << capacity << " bytes";
            // Shows that the sink really refused a write, so the failure did not come from
            // something else, such as rejected settings.
            EXPECT_GT(sink.failures, 0);
        }
    }
}

TEST(AudioFormat, TheExtensionNamesTheFormatInAnyCase) {
    using platform::encode::format_of_path;
    // Only what follows the last dot of the file name counts, and a name that is nothing but
    // ".wav" has no extension.
    const struct {
        const char* path;
        std::optional<AudioFormat> format;
    } cases[] = {
        {"a.wav", AudioFormat::wav},   {"dir.x/A.WAV", AudioFormat::wav},
        {"a.Flac", AudioFormat::flac}, {"a.ogg", AudioFormat::ogg},
        {"a.OPUS", AudioFormat::opus}, {"a.b.mp3", AudioFormat::mp3},
        {"a.mp4", std::nullopt},       {"wav", std::nullopt},
        {"a.wav.txt", std::nullopt},   {".wav", std::nullopt},
        {"a.", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(format_of_path(c.path), c.format) << c.path;
    // Opus supports 24000 but not 44100, so only the latter moves to 48000; FLAC and MP3 keep the
    // rate they are given here.
    EXPECT_EQ(platform::encode::file_rate(AudioFormat::opus, 44100), 48000u);
    EXPECT_EQ(platform::encode::file_rate(AudioFormat::opus, 24000), 24000u);
    EXPECT_EQ(platform::encode::file_rate(AudioFormat::flac, 44100), 44100u);
    EXPECT_EQ(platform::encode::file_rate(AudioFormat::mp3, 48000), 48000u);
}

}  // namespace
