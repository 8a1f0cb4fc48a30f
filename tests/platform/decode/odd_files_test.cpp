// Audio files of the odd and broken shapes found in the wild: unusual encodings, byte orders
// and channel counts, headers cut short or lying, empty and random files. Each either decodes to
// the tone it holds or fails with one line; none crashes or runs on.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/frame_rate.hpp"
#include "engine/track/player/sampler.hpp"
#include "platform/decode/decoder.hpp"
#include "platform/decode/file_samples.hpp"
#include "tests/platform/decode/test_audio.hpp"

namespace {

namespace fs = std::filesystem;
using platform::decode::Decoder;

constexpr unsigned rate = 44100;
constexpr double tone_hz = 440.0;
constexpr std::size_t tone_frames = rate;  // one second

void run(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// A 440 Hz tone of `channels` channels at `hz`, one second unless said otherwise, converted by
// sox with `options`.
void sox_tone(const fs::path& out, const std::string& options, unsigned channels = 1,
              unsigned hz = rate, int seconds = 1) {
    run("sox -n -r " + std::to_string(hz) + " -c " + std::to_string(channels) + " " + options +
        " " + quoted(out) + " synth " + std::to_string(seconds) + " sine 440 vol 0.5");
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void truncate_to(const fs::path& path, std::uintmax_t bytes) {
    fs::resize_file(path, bytes);
}

void put_be(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Big-endian 16-bit PCM in a RIFX file with a plain format tag (no extensible header).
void write_rifx16(const fs::path& path, unsigned hz) {
    std::string data;
    for (float x : test_audio::sine(hz, 1, hz, tone_hz))
        put_be(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767))),
               2);
    std::string file = "RIFX";
    put_be(file, static_cast<std::uint32_t>(36 + data.size()), 4);
    file += "WAVEfmt ";
    put_be(file, 16, 4);
    put_be(file, 1, 2);  // PCM
    put_be(file, 1, 2);
    put_be(file, hz, 4);
    put_be(file, hz * 2, 4);
    put_be(file, 2, 2);
    put_be(file, 16, 2);
    file += "data";
    put_be(file, static_cast<std::uint32_t>(data.size()), 4);
    write_bytes(path, file + data);
}

// An ID3v2.4 tag holding a title, and nothing after it.
std::string id3_only() {
    const std::string title = std::string("\x03", 1) + "a title";
    std::string frame = "TIT2";
    put_be(frame, static_cast<std::uint32_t>(title.size()), 4);  // small: same in sync-safe form
    frame += std::string(2, '\0') + title;
    std::string tag = std::string("ID3\x04\x00\x00", 6);
    put_be(tag, static_cast<std::uint32_t>(frame.size()), 4);
    return tag + frame;
}

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(generator() & 0xFF);
    return out;
}

// What a file should give: its channels and rate and a frame count in [min, max], with the
// tone in every channel when `tone`; or the decoder's error, exactly.
struct Expect {
    unsigned channels = 1;
    unsigned hz = rate;
    std::size_t min_frames = 0;
    std::size_t max_frames = 0;
    bool tone = true;
    std::string error;
};

Expect plays(std::size_t min_frames, std::size_t max_frames, unsigned channels = 1,
             unsigned hz = rate) {
    return {channels, hz, min_frames, max_frames, true, ""};
}
Expect plays_exactly(std::size_t frames, unsigned channels = 1, unsigned hz = rate) {
    return plays(frames, frames, channels, hz);
}
Expect plays_silence(std::size_t max_frames) {
    return {1, rate, 0, max_frames, false, ""};
}
Expect fails(std::string message) {
    return {0, 0, 0, 0, false, std::move(message)};
}

struct Case {
    std::string file;
    std::function<void(const fs::path&)> make;
    Expect expect;
};

// All of a decoder's samples, or none when it hands out more than `limit` (a stream that does
// not end).
std::optional<std::vector<float>> read_bounded(Decoder& decoder, std::size_t limit) {
    std::vector<float> all;
    std::vector<float> block(4096 * decoder.channels());
    while (all.size() <= limit) {
        const std::size_t got = decoder.fill(block);
        all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < block.size()) return all;
    }
    return std::nullopt;
}

class OddFiles : public ::testing::Test {
protected:
    test_audio::TempDir dir;

    fs::path tone_wav(const std::string& name, unsigned channels = 1) {
        const fs::path path = dir / name;
        sox_tone(path, "-b 16", channels);
        return path;
    }

    std::vector<Case> cases() {
        const auto wav_header = 44u;
        const auto data_bytes = static_cast<std::uint32_t>(tone_frames * 2);
        return {
            // Cut short or lying.
            {"empty.wav", [](const fs::path& p) { write_bytes(p, ""); },
             fails("not an audio file")},
            {"riff_only.wav",
             [&](const fs::path& p) {
                 fs::copy_file(tone_wav("src_riff.wav"), p);
                 truncate_to(p, 10);
             },
             fails("not an audio file")},
            {"cut_in_fmt.wav",
             [&](const fs::path& p) {
                 fs::copy_file(tone_wav("src_fmt.wav"), p);
                 truncate_to(p, 28);
             },
             fails("not an audio file")},
            {"header_only.wav",
             [&](const fs::path& p) {
                 fs::copy_file(tone_wav("src_header.wav"), p);
                 truncate_to(p, wav_header);
             },
             plays_silence(0)},
            {"cut_mid_data.wav",
             [&](const fs::path& p) {
                 fs::copy_file(tone_wav("src_mid.wav"), p);
                 truncate_to(p, wav_header + data_bytes / 2 + 1);  // mid-sample as well
             },
             plays_exactly(tone_frames / 2)},
            {"data_claims_more.wav",
             [&](const fs::path& p) {
                 std::string bytes = read_bytes(tone_wav("src_claims.wav"));
                 for (int i = 0; i < 4; ++i) bytes[40 + i] = static_cast<char>(0xFF);
                 write_bytes(p, bytes);
             },
             plays_exactly(tone_frames)},
            {"random.wav", [](const fs::path& p) { write_bytes(p, random_bytes(20000, 1)); },
             fails("not an audio file")},
            {"random.mp3", [](const fs::path& p) { write_bytes(p, random_bytes(20000, 2)); },
             fails("not an audio file")},

            // Encodings and layouts.
            {"u8.wav", [](const fs::path& p) { sox_tone(p, "-b 8 -e unsigned-integer"); },
             plays_exactly(tone_frames)},
            {"s24.wav", [](const fs::path& p) { sox_tone(p, "-b 24"); },
             plays_exactly(tone_frames)},
            {"s32.wav", [](const fs::path& p) { sox_tone(p, "-b 32 -e signed-integer"); },
             plays_exactly(tone_frames)},
            {"f64.wav", [](const fs::path& p) { sox_tone(p, "-b 64 -e floating-point"); },
             plays_exactly(tone_frames)},
            {"ulaw.wav", [](const fs::path& p) { sox_tone(p, "-e u-law", 1, 8000); },
             plays_exactly(8000, 1, 8000)},
            {"alaw.wav", [](const fs::path& p) { sox_tone(p, "-e a-law", 2, 8000); },
             plays_exactly(8000, 2, 8000)},
            // ADPCM fills its last block.
            {"ima_adpcm.wav", [](const fs::path& p) { sox_tone(p, "-e ima-adpcm"); },
             plays(tone_frames, tone_frames + 2048)},
            {"ms_adpcm.wav", [](const fs::path& p) { sox_tone(p, "-e ms-adpcm", 2); },
             plays(tone_frames, tone_frames + 2048, 2)},
            {"rifx16.wav", [](const fs::path& p) { write_rifx16(p, 22050); },
             plays_exactly(22050, 1, 22050)},
            // sox writes big-endian files with an extensible header, which FFmpeg cannot read.
            {"rifx_extensible.wav", [](const fs::path& p) { sox_tone(p, "-b 24 -B"); },
             fails("unsupported audio format")},
            {"stereo.wav", [](const fs::path& p) { sox_tone(p, "-b 16", 2); },
             plays_exactly(tone_frames, 2)},
            // More than two channels: an extensible header.
            {"six_channels.wav", [](const fs::path& p) { sox_tone(p, "-b 16", 6); },
             plays_exactly(tone_frames, 6)},

            // Other containers.
            // FFmpeg cannot read the frame size of an MP3 whose only frame is its info frame.
            {"no_samples.mp3",
             [](const fs::path& p) {
                 run("ffmpeg -nostdin -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=mono "
                     "-t 0 -c:a libmp3lame " +
                     quoted(p));
             },
             fails("not an audio file")},
            {"id3_only.mp3", [](const fs::path& p) { write_bytes(p, id3_only()); },
             fails("not an audio file")},
            // Long enough for two pages of audio: the first plays.
            {"cut_last_page.ogg",
             [&](const fs::path& p) {
                 sox_tone(p, "", 1, rate, 4);
                 truncate_to(p, fs::file_size(p) - 100);
             },
             plays(tone_frames * 3 / 2, tone_frames * 4)},
            {"cut_mid_frame.flac",
             [&](const fs::path& p) {
                 sox_tone(p, "");
                 truncate_to(p, fs::file_size(p) * 3 / 5 + 7);
             },
             plays(tone_frames / 3, tone_frames * 4 / 5)},
        };
    }
};

// Checks a decoded file against what it should give.
void check_samples(const std::string& name, const Expect& expect, Decoder& decoder) {
    EXPECT_EQ(decoder.channels(), expect.channels) << name;
    EXPECT_EQ(decoder.sample_rate(), expect.hz) << name;
    // Far more than the file can hold: a decoder that gets there does not end.
    const auto samples = read_bounded(decoder, 100 * rate * decoder.channels());
    ASSERT_TRUE(samples) << name << ": the decoder does not end";
    const std::size_t frames = samples->size() / decoder.channels();
    EXPECT_GE(frames, expect.min_frames) << name;
    EXPECT_LE(frames, expect.max_frames) << name;
    for (float x : *samples) ASSERT_TRUE(std::isfinite(x) && std::abs(x) <= 1.0f) << name << x;
    if (!expect.tone) {
        for (float x : *samples) ASSERT_LT(std::abs(x), 0.01f) << name;
        return;
    }
    for (unsigned c = 0; c < decoder.channels(); ++c) {
        const auto one = test_audio::channel(*samples, decoder.channels(), c);
        EXPECT_NEAR(test_audio::tone_frequency(one, expect.hz), tone_hz, tone_hz * 0.01)
            << name << " channel " << c;
        float peak = 0.0f;
        for (float x : one) peak = std::max(peak, std::abs(x));
        EXPECT_NEAR(peak, 0.5f, 0.05f) << name << " channel " << c;
    }
}

TEST_F(OddFiles, EachDecodesToItsToneOrFailsWithOneLine) {
    for (const Case& c : cases()) {
        const fs::path path = dir / c.file;
        c.make(path);
        if (HasFatalFailure()) return;
        auto decoder = Decoder::try_create(path);
        if (!c.expect.error.empty()) {
            ASSERT_FALSE(decoder.has_value()) << c.file << " decoded";
            EXPECT_EQ(decoder.error().message(), c.expect.error) << c.file;
            continue;
        }
        ASSERT_TRUE(decoder.has_value()) << c.file << ": " << decoder.error().message();
        check_samples(c.file, c.expect, **decoder);
    }
}

// What a track's sampler gets: the file at the engine's rate, or one line naming the file.
// Seeking opens the file afresh and must find the same decoder for it.
TEST_F(OddFiles, BigEndianWavSeeksToTheExactSample) {
    using namespace std::chrono_literals;
    const fs::path path = dir / "rifx16.wav";
    write_rifx16(path, 22050);
    auto decoder = Decoder::try_create(path);
    ASSERT_TRUE(decoder.has_value()) << decoder.error().message();
    const auto whole = read_bounded(**decoder, 100 * rate);
    ASSERT_TRUE(whole);
    for (const auto& [at, frame] : {std::pair{200ms, 4410u}, std::pair{0ms, 0u}}) {
        ASSERT_TRUE((*decoder)->try_seek(at).has_value()) << at;
        std::vector<float> block(64);
        ASSERT_EQ((*decoder)->fill(block), block.size()) << at;
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(block[i], (*whole)[frame + i]) << at << " " << i;
    }
}

TEST_F(OddFiles, SampleLoadingNamesTheFileThatFails) {
    const engine::system::SampleLoader& files = *platform::decode::file_samples();
    for (const Case& c : cases()) {
        const fs::path path = dir / c.file;
        c.make(path);
        if (HasFatalFailure()) return;
        track::player::SampleCache cache;
        auto loaded = track::player::load_sample(cache, files, path);
        if (!c.expect.error.empty()) {
            ASSERT_FALSE(loaded.has_value()) << c.file << " loaded";
            EXPECT_EQ(loaded.error().message(),
                      "could not decode audio file '" + path.string() + "': " + c.expect.error)
                << c.file;
            continue;
        }
        ASSERT_TRUE(loaded.has_value()) << c.file << ": " << loaded.error().message();
        // Converted to the engine's rate, within the resampler's few frames of edge.
        const double scale = static_cast<double>(common::frame_rate) / c.expect.hz;
        EXPECT_GE((*loaded)->size() + 64, static_cast<std::size_t>(c.expect.min_frames * scale))
            << c.file;
        EXPECT_LE((*loaded)->size(), static_cast<std::size_t>(c.expect.max_frames * scale) + 64)
            << c.file;
    }
}

}  // namespace
