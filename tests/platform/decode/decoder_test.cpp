/*
 * Checks the decoding of audio files to interleaved float samples: content, seeking, tags, error
 * messages and limits on what a file may claim. The DecoderFormats tests share one folder with a
 * two-tone recording, written as WAV and converted by ffmpeg to the other formats, and read it
 * through open and read_all. The plain Decoder tests mostly build their own files and also cover
 * decode_mono, which yields one channel at 44100 Hz. The last test reads the examples folder of
 * the source tree. Running them takes an ffmpeg with the encoders named in `formats`.
 */
#include "platform/decode/decoder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

extern "C" {
#include <libavutil/mem.h>
}

#include <fstream>

#include "tests/platform/decode/test_audio.hpp"

namespace {

using platform::decode::Decoder;
using namespace std::chrono_literals;

constexpr unsigned rate = 44100;
// Three seconds, 132300 frames. A frame is one sample per channel, so the stereo vectors hold
// 264600 floats.
constexpr std::size_t frames = 3 * rate;

// Left 440 Hz, right 660 Hz, so that a swapped or mixed channel shows; both swell slowly, so
// that no stretch repeats and a seek that lands whole periods off cannot go unseen.
std::vector<float> two_tones() {
    std::vector<float> out(frames * 2);
    const auto left = test_audio::sine(frames, 1, rate, 440.0);
    const auto right = test_audio::sine(frames, 1, rate, 660.0, 0.25f);
    for (std::size_t f = 0; f < frames; ++f) {
        // Rises from 0.4 to just under 1.0; at the middle frame, 66150, it is 0.4 + 0.6 * 0.5 =
        // 0.7.
        const float swell = 0.4f + 0.6f * static_cast<float>(f) / frames;
        out[2 * f] = left[f] * swell;
        out[2 * f + 1] = right[f] * swell;
    }
    return out;
}

// Reads from the decoder's current position to the end. fill() counts floats, not frames, and a
// block that is not full marks the end. The 264600 floats of the WAV take 32 full blocks of 8192
// and a last one of 2456; a length that is an exact multiple ends with a further call that returns
// 0.
std::vector<float> read_all(Decoder& decoder) {
    std::vector<float> all;
    std::vector<float> block(4096 * decoder.channels());
    for (;;) {
        const std::size_t got = decoder.fill(block);
        // Past `got` the block still holds samples of the previous round, so just the filled part
        // is taken.
        all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < block.size()) return all;
    }
}

// Returns null after recording the failure, so callers must check the pointer before use. The
// streamed text is evaluated when the check fails, which keeps error() from being called on a
// success.
std::unique_ptr<Decoder> open(const std::filesystem::path& path) {
    auto decoder = Decoder::try_create(path);
    EXPECT_TRUE(decoder.has_value()) << path << ": " << decoder.error().message();
    return decoder ? std::move(*decoder) : nullptr;
}

struct Format {
    const char* extension;
    // Arguments for ffmpeg_convert; when empty, ffmpeg picks the codec from the extension. The tag
    // test appends more options to this text, so it must end with a complete one.
    const char* options;
    bool lossless;
};

const Format formats[] = {
    {"wav", "", true},
    {"flac", "", true},
    {"ogg", "-c:a libvorbis -q:a 4", false},
    {"mp3", "-c:a libmp3lame -b:a 192k", false},
    // Without noise substitution: its random generator runs on across a seek, so PNS bands
    // differ (by about 1e-5) from a decode from the start, whatever the decoder does.
    {"m4a", "-c:a aac -aac_pns 0 -b:a 192k", false},
};

// The files are made once for the suite, so tests must leave tones.* as they are and write their
// own variants under other names, as "renamed-" and "tagged." do.
class DecoderFormats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test_audio::TempDir();
        test_audio::write_wav16(*dir / "tones.wav", two_tones(), 2, rate);
        for (const Format& f : formats) {
            // The WAV is the source written just above; converting it would make ffmpeg read and
            // write the same path.
            if (std::string(f.extension) == "wav") continue;
            test_audio::ffmpeg_convert(*dir / "tones.wav",
                                       *dir / (std::string("tones.") + f.extension), f.options);
        }
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::filesystem::path file(const Format& f) {
        return *dir / (std::string("tones.") + f.extension);
    }
    static test_audio::TempDir* dir;
};
test_audio::TempDir* DecoderFormats::dir = nullptr;

TEST_F(DecoderFormats, WavDecodesToTheStoredSamples) {
    auto decoder = open(*dir / "tones.wav");
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->channels(), 2u);
    EXPECT_EQ(decoder->sample_rate(), rate);
    // 132300 frames at 44100 Hz are exactly 3 s, so no tolerance is needed for the WAV.
    EXPECT_EQ(decoder->total_duration(), std::optional<common::Duration>(3s));
    const auto all = read_all(*decoder);
    const auto source = two_tones();
    ASSERT_EQ(all.size(), source.size());
    // The file stores 16-bit samples, so the comparison is with each value after that rounding,
    // not with the float it came from.
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], test_audio::wav16_value(source[i])) << "sample " << i;
    // A fill after the end must return 0 again instead of starting over.
    std::vector<float> after(64);
    EXPECT_EQ(decoder->fill(after), 0u) << "stays ended";
}

TEST_F(DecoderFormats, EveryFormatIsRecognisedFromItsContent) {
    for (const Format& f : formats) {
        SCOPED_TRACE(f.extension);
        // A misleading name: the content decides.
        const auto renamed = *dir / (std::string("renamed-") + f.extension + ".dat");
        std::filesystem::copy_file(file(f), renamed,
                                   std::filesystem::copy_options::overwrite_existing);
        auto decoder = open(renamed);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->channels(), 2u);
        EXPECT_EQ(decoder->sample_rate(), rate);
        ASSERT_TRUE(decoder->total_duration().has_value());
        // 0.06 s is 2646 frames, which leaves room for the padding of lossy codecs: an MP3 frame
        // of 1152 samples lasts about 26 ms.
        EXPECT_NEAR(common::to_seconds(*decoder->total_duration()), 3.0, 0.06);
        const auto all = read_all(*decoder);
        EXPECT_NEAR(static_cast<double>(all.size() / 2) / rate, 3.0, 0.06);
        // The channels are measured apart: swapped ones would show 660 and 440, although the
        // length would still be right.
        const auto left = test_audio::channel(all, 2, 0);
        const auto right = test_audio::channel(all, 2, 1);
        EXPECT_NEAR(test_audio::tone_frequency(left, rate), 440.0, 0.5);
        EXPECT_NEAR(test_audio::tone_frequency(right, rate), 660.0, 0.5);
    }
}

TEST_F(DecoderFormats, SeekLandsOnTheExactSample) {
    // After any seek the decoder must continue with exactly the samples a decode from the
    // start has at that time, also when FFmpeg's own seek lands early or late.
    // Forward and back, to the start, near the end, and back from there: FFmpeg's Ogg demuxer
    // goes wrong on a seek back after it has been further into the file.
    const common::Duration targets[] = {1234500us, 0s, 250ms, 2500ms, 40ms, 1s, 2900ms, 1700ms};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.extension);
        auto reference_decoder = open(file(f));
        ASSERT_NE(reference_decoder, nullptr);
        // The reference comes from a second decoder that does no seeking, so a seek error cannot
        // affect both sides of the comparison.
        const auto reference = read_all(*reference_decoder);

        auto decoder = open(file(f));
        ASSERT_NE(decoder, nullptr);
        // Reading 1000 frames first makes the first seek start from the middle of a running
        // decode, not from a fresh decoder.
        std::vector<float> skip(1000 * 2);
        decoder->fill(skip);
        for (common::Duration target : targets) {
            SCOPED_TRACE(common::to_seconds(target));
            ASSERT_TRUE(decoder->try_seek(target).has_value());
            // 4096 frames, about 93 ms. The latest target, 2.9 s, starts at frame 127890 and ends
            // at 131986, still inside the 132300; a later target or a longer block could run past
            // the end.
            std::vector<float> got(4096 * 2);
            ASSERT_EQ(decoder->fill(got), got.size());
            // The time is rounded to a frame before doubling, so the index falls on a left sample:
            // 1.2345 s * 44100 = 54441.45, frame 54441, float 108882.
            const auto first =
                static_cast<std::size_t>(std::llround(common::to_seconds(target) * rate)) * 2;
            ASSERT_LE(first + got.size(), reference.size());
            // Counted instead of asserted one by one, so a misplaced seek gives one failure whose
            // number shows how much differs. Equality is exact for the lossy formats too, as both
            // sides decode the same file.
            std::size_t mismatches = 0;
            for (std::size_t i = 0; i < got.size(); ++i)
                if (got[i] != reference[first + i]) ++mismatches;
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

TEST_F(DecoderFormats, SeekBeyondTheEndEndsTheStreamAndCanComeBack) {
    for (const Format& f : formats) {
        SCOPED_TRACE(f.extension);
        auto decoder = open(file(f));
        ASSERT_NE(decoder, nullptr);
        // 10 s in a file of 3 s: the seek itself succeeds, and the end shows in the next fill.
        ASSERT_TRUE(decoder->try_seek(10s).has_value());
        std::vector<float> block(1024);
        EXPECT_EQ(decoder->fill(block), 0u);
        // Seeking back must also undo the ended state; a full block shows that samples flow again.
        ASSERT_TRUE(decoder->try_seek(0s).has_value());
        EXPECT_EQ(decoder->fill(block), block.size());
    }
}

TEST_F(DecoderFormats, TitleAndArtistTagsAreReadWhereTheContainerKeepsThem) {
    // ID3 (MP3), Vorbis comments in the stream (Ogg) and in the file (FLAC), MP4 atoms, RIFF INFO.
    for (const Format& f : formats) {
        SCOPED_TRACE(f.extension);
        const auto tagged = *dir / (std::string("tagged.") + f.extension);
        // The title checks text outside ASCII, and the single quotes keep the artist's spaces and
        // & within one argument.
        test_audio::ffmpeg_convert(
            *dir / "tones.wav", tagged,
            std::string(f.options) + " -metadata title='夜の海' -metadata artist='Ada & Co'");
        const auto decoder = open(tagged);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->tags().title, "夜の海");
        EXPECT_EQ(decoder->tags().artist, "Ada & Co");
    }
    // Untagged, and a tag with empty text: absent.
    const auto plain = open(*dir / "tones.flac");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->tags().title);
    EXPECT_FALSE(plain->tags().artist);
    const auto half = *dir / "half.mp3";
    test_audio::ffmpeg_convert(*dir / "tones.wav", half,
                               "-c:a libmp3lame -metadata title= -metadata artist=Solo");
    const auto only_artist = open(half);
    ASSERT_TRUE(only_artist);
    EXPECT_FALSE(only_artist->tags().title);
    EXPECT_EQ(only_artist->tags().artist, "Solo");
}

TEST(Decoder, ErrorsNameTheProblem) {
    test_audio::TempDir dir;
    {
        // The unnamed streams are destroyed at the end of their statements, so both files are
        // closed before a decoder opens them. Their names promise audio, so the refusal has to
        // come from the content.
        std::ofstream(dir / "notes.mp3") << "These are not sounds but words, written as text.\n";
        std::ofstream(dir / "empty.wav");
    }
    std::filesystem::create_directory(dir / "folder.flac");
    // A picture gets further than the text file: FFmpeg recognises the format and opens it, but
    // finds a video stream and no audio.
    const std::string picture =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=8x8 "
        "-frames:v 1 '" +
        (dir / "picture.png").string() + "'";
    ASSERT_EQ(std::system(picture.c_str()), 0);

    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"missing.ogg", "No such file or directory"}, {"notes.mp3", "not an audio file"},
        {"empty.wav", "not an audio file"},           {"folder.flac", "Is a directory"},
        {"picture.png", "no audio stream"},
    };
    for (const Case& c : cases) {
        auto decoder = Decoder::try_create(dir / c.name);
        ASSERT_FALSE(decoder.has_value()) << c.name;
        EXPECT_EQ(decoder.error().message(), c.message) << c.name;
    }
    // A FIFO would block FFmpeg's open until a writer came, /dev/zero would be read forever.
    ASSERT_EQ(::mkfifo((dir / "fifo.ogg").c_str(), 0600), 0);
    for (const std::filesystem::path& path :
         {dir / "fifo.ogg", std::filesystem::path("/dev/zero")}) {
        auto decoder = Decoder::try_create(path);
        ASSERT_FALSE(decoder.has_value()) << path;
        EXPECT_EQ(decoder.error().message(), "'" + path.string() + "' is not a regular file");
        auto mono = platform::decode::decode_mono(path);
        ASSERT_FALSE(mono.has_value()) << path;
        // decode_mono must refuse these paths too, and with the same words.
        EXPECT_EQ(mono.error().message(), decoder.error().message());
    }
}

TEST(Decoder, MonoConversionAveragesAndResamples) {
    test_audio::TempDir dir;
    // Stereo at 22050 Hz: left 0.5, right 0.25, constant: the mono average is 0.375.
    const std::size_t n = 22050;
    std::vector<float> stereo(2 * n);
    for (std::size_t f = 0; f < n; ++f) {
        stereo[2 * f] = 0.5f;
        stereo[2 * f + 1] = 0.25f;
    }
    test_audio::write_wav16(dir / "dc.wav", stereo, 2, 22050);
    auto mono = platform::decode::decode_mono(dir / "dc.wav");
    ASSERT_TRUE(mono.has_value()) << mono.error().message();
    // One second at 22050 Hz becomes one second at 44100 Hz, twice the samples; the tolerance
    // allows for the resampler's rounding at the ends.
    EXPECT_NEAR(static_cast<double>(mono->size()), 44100.0, 2.0);
    // Averaged from the values as stored in 16 bits, so their rounding does not use up the
    // tolerance below.
    const float expected = (test_audio::wav16_value(0.5f) + test_audio::wav16_value(0.25f)) / 2;
    // The first and last 1000 samples are left out: the resampling filter reaches past the edges
    // of the signal there, and the constant level is not settled.
    for (std::size_t i = 1000; i < mono->size() - 1000; ++i)
        ASSERT_NEAR((*mono)[i], expected, 1e-4) << i;

    // Already mono at 44100: the samples pass unchanged.
    const auto tone = test_audio::sine(4410, 1, 44100, 1000.0);
    test_audio::write_wav16(dir / "tone.wav", tone, 1, 44100);
    auto same = platform::decode::decode_mono(dir / "tone.wav");
    ASSERT_TRUE(same.has_value());
    // Must hold before the loop, which indexes both vectors by the length of `tone`.
    ASSERT_EQ(same->size(), tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i)
        ASSERT_EQ((*same)[i], test_audio::wav16_value(tone[i]));

    EXPECT_FALSE(platform::decode::decode_mono(dir / "none.wav").has_value());
}

TEST(Decoder, RatesUpTo768kHzOpen) {
    // A rate of millions, as a corrupt header may claim, would resample through gigabytes of
    // filter tables.
    test_audio::TempDir dir;
    const std::vector<float> samples(4000, 0.25f);
    // 768000 and 768001 sit on either side of the limit. This `rate` hides the constant of the
    // same name for the length of the loop.
    for (const unsigned rate : {8000u, 768000u, 768001u, 100000000u}) {
        SCOPED_TRACE(rate);
        test_audio::write_wav16(dir / "rate.wav", samples, 1, rate);
        const auto decoder = Decoder::try_create(dir / "rate.wav");
        const auto mono = platform::decode::decode_mono(dir / "rate.wav");
        if (rate <= 768000) {
            ASSERT_TRUE(decoder.has_value()) << decoder.error().message();
            EXPECT_EQ((*decoder)->sample_rate(), rate);
            ASSERT_TRUE(mono.has_value()) << mono.error().message();
            // The duration is kept: 4000 samples at 8000 Hz last half a second and give 22050,
            // while at 768000 Hz about 230 remain.
            EXPECT_NEAR(static_cast<double>(mono->size()), 4000.0 * 44100.0 / rate, 2.0);
        } else {
            ASSERT_FALSE(decoder.has_value());
            EXPECT_EQ(decoder.error().message(), "unsupported sample rate");
            ASSERT_FALSE(mono.has_value());
            EXPECT_EQ(mono.error().message(), "unsupported sample rate");
        }
    }
}

TEST(Decoder, CorruptHeadersCannotClaimGigabytes) {
    // An ID3 tag whose compressed frame claims an uncompressed size of about 1.4 GB.
    const unsigned char tag[] = {
        0x49, 0x44, 0x33, 0x04, 0x00, 0x00, 0x59, 0x00, 0x00, 0x23, 0x54, 0x53, 0x53, 0x5b, 0x45,
        0x40, 0x00, 0x00, 0x0f, 0x29, 0x53, 0x5b, 0x45, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x80, 0x03,
        0x4c, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xaf, 0x52, 0x6c, 0xbc, 0xf0, 0xd0, 0xa8,
    };
    test_audio::TempDir dir;
    std::ofstream(dir / "tag.mp3", std::ios::binary)
        .write(reinterpret_cast<const char*>(tag), sizeof tag);
    // Keep this ahead of the av_malloc checks, which look at the limit in force once a decoder has
    // been asked for.
    const auto decoder = Decoder::try_create(dir / "tag.mp3");
    ASSERT_FALSE(decoder.has_value());
    EXPECT_EQ(decoder.error().message(), "not an audio file");
    // What FFmpeg is then allowed to allocate at once.
    void* small = av_malloc(std::size_t{128} << 20);
    // One byte more than 128 MiB (134217728 bytes), so the pair pins the limit exactly.
    void* large = av_malloc((std::size_t{128} << 20) + 1);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(large, nullptr);
    av_free(small);
    // av_free accepts null, which is what `large` holds when the limit works.
    av_free(large);
}

TEST(Decoder, MonoConversionRefusesMoreThanAnHour) {
    // A few kilobytes claiming a rate of a few hertz would resample to gigabytes.
    test_audio::TempDir dir;
    struct Case {
        unsigned rate;
        std::size_t samples;
        bool decodes;
    };
    // The limit is on time, not on the number of samples: 3601 samples at 1 Hz are one second over
    // the hour, and 360001 at 100 Hz are 10 ms over. A low rate alone is no reason to refuse: 1000
    // samples at 100 Hz last 10 s and become 441000.
    const Case cases[] = {
        {1, 3601, false},  {100, 100 * 3600 + 1, false}, {1, 60000, false},
        {100, 1000, true}, {8000, 8000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples at " << c.rate << " Hz");
        const std::vector<float> samples(c.samples, 0.25f);
        test_audio::write_wav16(dir / "slow.wav", samples, 1, c.rate);
        const auto mono = platform::decode::decode_mono(dir / "slow.wav");
        // Stops the test on a mismatch, so that size() and error() below are each reached with the
        // matching kind of result.
        ASSERT_EQ(mono.has_value(), c.decodes);
        if (c.decodes) {
            EXPECT_NEAR(static_cast<double>(mono->size()),
                        static_cast<double>(c.samples) * 44100.0 / c.rate, 2.0);
        } else {
            EXPECT_EQ(mono.error().message(), "longer than an hour");
        }
    }
}

}  // namespace

namespace {

TEST(Decoder, TheShippedExamplesDecode) {
    // Counted so that the test cannot pass on a folder without audio files.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "examples")) {
        const std::string extension = entry.path().extension().string();
        // Other files in the folder are passed over. The comparison is case-sensitive, so a file
        // ending in ".MP3" would be skipped and not counted.
        if (extension != ".ogg" && extension != ".mp3" && extension != ".flac" &&
            extension != ".wav")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        auto decoder = Decoder::try_create(entry.path());
        ASSERT_TRUE(decoder.has_value()) << decoder.error().message();
        const auto all = read_all(**decoder);
        // The floats are interleaved, so dividing by the channels gives frames and by the rate
        // seconds: 264600 / 2 / 44100 = 3.
        const double seconds =
            static_cast<double>(all.size()) / (*decoder)->channels() / (*decoder)->sample_rate();
        EXPECT_GT(seconds, 1.0);
        EXPECT_LT(seconds, 10.0);
        // The largest magnitude of either sign: above 0.3 rules out silence or near silence, and
        // at most 1.0 keeps the samples within full scale.
        float peak = 0.0f;
        for (float x : all) peak = std::max(peak, std::abs(x));
        EXPECT_GT(peak, 0.3f);
        EXPECT_LE(peak, 1.0f);
    }
    EXPECT_GE(files, 4);
}

}  // namespace
