/*
 * Plays sources through sinks on an offline rig and checks the rendered samples against values
 * worked out from the source. A test takes a sink from the rig, appends a source, and pulls audio
 * with render calls, so it needs no real device. Ramps, constants and a decoded reference serve as
 * sources because a sample's value then tells where it came from or which sinks are sounding.
 * Checks depend on the renders before them, since those move the source on. The file-based tests
 * share one encoded tone and its decoded reference, built once for the suite and only read
 * afterwards.
 */
#include "engine/system/sink.hpp"

#include <gtest/gtest.h>

#include "engine/system/output_mixer.hpp"
#include "platform/decode/decoder.hpp"
#include "tests/engine/system/test_sources.hpp"
#include "tests/platform/decode/test_audio.hpp"

namespace {

using engine::system::Sink;
using test_sources::OfflineRig;
using test_sources::VectorSource;
using namespace std::chrono_literals;

Sink new_sink(OfflineRig& rig) {
    auto sink = rig.system.create_sink();
    EXPECT_TRUE(sink.has_value());
    return std::move(*sink);
}

// Renders until the sink is empty (bounded) in blocks of `block` frames.
std::vector<float> render_until_empty(OfflineRig& rig, Sink& sink, std::size_t block) {
    std::vector<float> all;
    // A sink that never empties leaves the loop after 100000 blocks and fails the check below
    // instead of hanging. Blocks are kept whole, so the result can run past the sound into
    // silence, and callers must compare or trim that tail.
    for (int i = 0; i < 100000 && !sink.empty(); ++i) {
        const auto part = rig.render(block);
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(sink.empty());
    return all;
}

// Collects the samples by filling a block of 4096 whole frames again and again; a count below the
// block size marks the end. If the length is an exact multiple of the block, one more call returns
// 0 and appends nothing.
std::vector<float> decode_all(const std::filesystem::path& path) {
    auto decoder = platform::decode::Decoder::try_create(path);
    EXPECT_TRUE(decoder.has_value());
    std::vector<float> all, block(4096 * (*decoder)->channels());
    for (;;) {
        const std::size_t got = (*decoder)->fill(block);
        all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < block.size()) return all;
    }
}

class DecodedFile : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the encoding and the full decode are paid
    // for once. The statics are pointers so that they are built here and released in
    // TearDownTestSuite.
    static void SetUpTestSuite() {
        dir = new test_audio::TempDir();
        // A swelling tone: no stretch repeats, so output from the wrong place cannot match.
        std::vector<float> tones = test_audio::sine(2 * 44100, 2, 44100, 440.0);
        // The gain rises from 0.3 towards 1.0 over the 88200 frames, and the right channel gets
        // half of it, so swapped channels show as well. At frame 44100 the left gain is 0.65 and
        // the right 0.325.
        for (std::size_t f = 0; f < tones.size() / 2; ++f) {
            const float swell = 0.3f + 0.7f * static_cast<float>(f) / 88200.0f;
            tones[2 * f] *= swell;
            tones[2 * f + 1] *= 0.5f * swell;
        }
        test_audio::write_wav16(*dir / "tones.wav", tones, 2, 44100);
        // Ogg Vorbis: decoded samples are arbitrary floats, not 16-bit steps.
        test_audio::ffmpeg_convert(*dir / "tones.wav", *dir / "tones.ogg", "-c:a libvorbis");
        // The reference is the decoded Ogg, not the tone in memory: Vorbis is lossy, so only a
        // second decode of the same file can be expected to match exactly.
        reference = new std::vector<float>(decode_all(*dir / "tones.ogg"));
    }
    static void TearDownTestSuite() {
        delete reference;
        delete dir;
    }
    // Opens the file anew on each call, so every sink owns a decoder that starts at the beginning.
    static std::unique_ptr<platform::decode::Decoder> decoder() {
        return std::move(*platform::decode::Decoder::try_create(*dir / "tones.ogg"));
    }
    static test_audio::TempDir* dir;
    static std::vector<float>* reference;
};
test_audio::TempDir* DecodedFile::dir = nullptr;
std::vector<float>* DecodedFile::reference = nullptr;

TEST_F(DecodedFile, PassesThroughBitForBitAtSpeedAndVolumeOne) {
    // Block sizes below, at and above the mixer's own block.
    for (std::size_t block : {1000u, 1024u, 3000u}) {
        SCOPED_TRACE(block);
        OfflineRig rig;
        Sink sink = new_sink(rig);
        sink.append(decoder());
        EXPECT_FALSE(sink.empty());
        const auto out = render_until_empty(rig, sink, block);
        // The loop below indexes the output by the reference's length, so a short output has to
        // end the test here. Extra samples are allowed because whole blocks are rendered, but they
        // must be silent.
        ASSERT_GE(out.size(), reference->size());
        for (std::size_t i = 0; i < reference->size(); ++i)
            ASSERT_EQ(out[i], (*reference)[i]) << "sample " << i;
        for (std::size_t i = reference->size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
        EXPECT_EQ(sink.position(), 0s) << "empty: no current source";
    }
}

TEST_F(DecodedFile, SeekLandsExactlyAndFlushesTheBuffer) {
    OfflineRig rig;
    Sink sink = new_sink(rig);
    sink.append(decoder());
    rig.render(5000);  // the producer has buffered well past this point
    // The targets go forwards, backwards, to the start and close to the end. At 1999ms only about
    // 44 frames of the two-second tone remain, which is why the comparison also stops at the
    // reference's end.
    for (common::Duration target : {1500ms, 250ms, 0ms, 1999ms}) {
        SCOPED_TRACE(common::to_seconds(target));
        ASSERT_TRUE(sink.try_seek(target).has_value());
        // Half a frame of tolerance, because a seek lands on a whole frame: 1999ms is frame
        // 88155.9 and rounds to 88156.
        EXPECT_NEAR(common::to_seconds(sink.position()), common::to_seconds(target), 0.5 / 44100);
        const auto out = rig.render(2000);
        // Index of the first interleaved sample: the target rounded to a frame, times two
        // channels. 250ms gives frame 11025 and sample 22050. Anything still buffered from before
        // the seek would show up from here on.
        const auto first =
            static_cast<std::size_t>(std::llround(common::to_seconds(target) * 44100)) * 2;
        for (std::size_t i = 0; i < out.size() && first + i < reference->size(); ++i)
            ASSERT_EQ(out[i], (*reference)[first + i]) << "sample " << i;
    }
}

TEST(Sink, VolumeScalesAndGlidesToANewValue) {
    OfflineRig rig(44100, 1);
    Sink sink = new_sink(rig);
    const auto tone = test_audio::sine(44100, 1, 44100, 300.0);
    sink.append(std::make_unique<VectorSource>(tone, 1, 44100));
    // Set before the first render, so there is no earlier level to glide from and the first block
    // is at exactly half from its first sample.
    sink.set_volume(0.5f);
    EXPECT_EQ(sink.volume(), 0.5f);
    const auto first = rig.render(1024);
    for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], tone[i] * 0.5f);

    sink.set_volume(0.25f);
    const auto glide = rig.render(1024);
    const auto after = rig.render(1024);
    // The glide must be over within one block of 1024 frames: from source frame 2048 on, the new
    // volume applies exactly.
    for (std::size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], tone[2048 + i] * 0.25f);
    // The change is spread over the block in between: no step larger than the tone's own.
    for (std::size_t i = 0; i < glide.size(); ++i)
        ASSERT_LE(std::abs(glide[i]), std::abs(tone[1024 + i]) * 0.5f + 1e-6f);

    // A negative volume is clamped to zero and reads back that way.
    sink.set_volume(-1.0f);
    EXPECT_EQ(sink.volume(), 0.0f);
}

TEST(Sink, SpeedChangesLengthAndPitchLikeATape) {
    struct Case {
        float speed;
        unsigned source_rate;
        double length_factor;  // output length / source length
        double pitch_factor;
    };
    // The length factor is 1 / speed and the pitch factor is the speed itself; the source rate
    // enters neither. Speed 1.25 gives 0.8 of the length at 1.25 times the pitch.
    const Case cases[] = {
        {2.0f, 44100, 0.5, 2.0}, {0.5f, 44100, 2.0, 0.5}, {1.25f, 44100, 0.8, 1.25},
        {1.0f, 22050, 1.0, 1.0},  // rate conversion alone keeps length and pitch
        {2.0f, 48000, 0.5, 2.0},  // both at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " rate " << c.source_rate);
        OfflineRig rig(44100, 1);
        Sink sink = new_sink(rig);
        const double hz = 441.0;
        // As many frames as the source rate, so the source lasts one second in each case and the
        // unscaled output length is 44100 frames.
        sink.append(std::make_unique<VectorSource>(
            test_audio::sine(c.source_rate, 1, c.source_rate, hz), 1, c.source_rate));
        sink.set_speed(c.speed);
        EXPECT_EQ(sink.speed(), c.speed);
        // The last block is padded with silence, so trailing zeros are trimmed below before the
        // length is measured.
        auto out = render_until_empty(rig, sink, 512);
        while (!out.empty() && out.back() == 0.0f) out.pop_back();
        EXPECT_NEAR(static_cast<double>(out.size()), 44100.0 * c.length_factor, 64.0);
        EXPECT_NEAR(test_audio::tone_frequency(out, 44100), hz * c.pitch_factor,
                    hz * c.pitch_factor * 0.002);
    }
}

TEST(Sink, PositionIsSourceTimeWhateverTheSpeed) {
    OfflineRig rig(44100, 1);
    Sink sink = new_sink(rig);
    // The source rate differs from the device's on purpose: two seconds are 96000 source frames,
    // which would read as about 2.18 s if divided by 44100.
    sink.append(
        std::make_unique<VectorSource>(test_audio::sine(4 * 48000, 1, 48000, 200.0), 1, 48000));
    sink.set_speed(2.0f);
    rig.render(44100);  // one second of output is two seconds of the source
    EXPECT_NEAR(common::to_seconds(sink.position()), 2.0, 0.01);
    sink.set_speed(1.0f);
    // Half a second at speed 1 adds 0.5 to the 2.0 already played; the earlier stretch is not
    // rescaled by the new speed.
    rig.render(22050);
    EXPECT_NEAR(common::to_seconds(sink.position()), 2.5, 0.01);
}

TEST(Sink, PauseIsSilentKeepsThePositionAndResumesInPlace) {
    OfflineRig rig(44100, 1);
    Sink sink = new_sink(rig);
    // A ramp sample equals its own index, so an output value names the source frame it came from.
    sink.append(std::make_unique<VectorSource>(test_sources::ramp(10000), 1, 44100));
    const auto before = rig.render(1000);
    EXPECT_EQ(before.back(), 999.0f);
    sink.pause();
    EXPECT_TRUE(sink.is_paused());
    EXPECT_FALSE(sink.empty()) << "a paused sink still holds its source";
    const auto position = sink.position();
    const auto paused = rig.render(2000);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float x) { return x == 0.0f; }));
    EXPECT_EQ(sink.position(), position);

    ASSERT_TRUE(sink.try_seek(100ms).has_value()) << "seeking while paused";
    EXPECT_TRUE(sink.is_paused());
    EXPECT_EQ(rig.render(10)[0], 0.0f);
    sink.play();
    // 100ms at 44100 Hz is frame 4410. The ten frames rendered while paused after the seek must
    // not have used up any of the source.
    EXPECT_EQ(rig.render(10)[0], 4410.0f);
}

TEST(Sink, QueuedSourcesFollowWithoutAGapAndThenItIsEmpty) {
    OfflineRig rig(44100, 1);
    Sink sink = new_sink(rig);
    sink.append(std::make_unique<VectorSource>(std::vector<float>(700, 1.0f), 1, 44100));
    sink.append(std::make_unique<VectorSource>(std::vector<float>(500, 2.0f), 1, 44100));
    // One render covers both sources and 100 frames beyond them, so the change at frame 700 and
    // the end at frame 1200 both fall inside the call.
    const auto out = rig.render(1300);
    for (std::size_t i = 0; i < 1300; ++i)
        ASSERT_EQ(out[i], i < 700 ? 1.0f : i < 1200 ? 2.0f : 0.0f) << i;
    EXPECT_TRUE(sink.empty());
    EXPECT_FALSE(sink.try_seek(0s).has_value()) << "nothing left to seek";

    // An empty sink takes new sources and plays them.
    sink.append(test_sources::constant(3.0f, 10, 1, 44100));
    EXPECT_FALSE(sink.empty());
    EXPECT_EQ(rig.render(1)[0], 3.0f);
}

TEST(Sink, ChannelsAreConvertedToTheDevice) {
    struct Case {
        unsigned source_channels;
        unsigned device_channels;
        std::vector<float> in;        // one frame
        std::vector<float> expected;  // one frame
    };
    // Stereo folds to mono as the average, and mono feeds only the first two of six channels. In
    // the 5.1 case the centre, LFE and back channels count half, so the left side is 0.1 + 0.2 +
    // 0.1 + 0.3 = 0.7.
    const Case cases[] = {
        {1, 2, {0.3f}, {0.3f, 0.3f}},
        {2, 1, {0.3f, 0.5f}, {(0.3f + 0.5f) * 0.5f}},
        {2, 2, {0.3f, -0.5f}, {0.3f, -0.5f}},
        {1, 6, {0.3f}, {0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f}},
        // 5.1: centre and LFE to both sides, the back pair each to its side.
        {6,
         2,
         {0.1f, 0.2f, 0.4f, 0.2f, 0.6f, 0.8f},
         {0.1f + 0.2f + 0.1f + 0.3f, 0.2f + 0.2f + 0.1f + 0.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_channels << " -> " << c.device_channels);
        OfflineRig rig(44100, c.device_channels);
        Sink sink = new_sink(rig);
        std::vector<float> frames;
        for (int i = 0; i < 100; ++i) frames.insert(frames.end(), c.in.begin(), c.in.end());
        sink.append(std::make_unique<VectorSource>(frames, c.source_channels, 44100));
        const auto out = rig.render(100);
        // Compared within a few units of float rounding, since the order of the additions may
        // differ from that in the table.
        for (std::size_t f = 0; f < 100; ++f)
            for (unsigned ch = 0; ch < c.device_channels; ++ch)
                ASSERT_FLOAT_EQ(out[f * c.device_channels + ch], c.expected[ch]) << f;
    }
}

TEST(Sink, SinksAreSummedAndStopOrDropSilencesOne) {
    OfflineRig rig(44100, 1);
    Sink a = new_sink(rig);
    // The levels 0.25 and 0.5 add up exactly in binary, so each sum shows which sinks are
    // sounding.
    a.append(test_sources::constant(0.25f, 100000, 1, 44100));
    {
        Sink b = new_sink(rig);
        b.append(test_sources::constant(0.5f, 100000, 1, 44100));
        EXPECT_EQ(rig.render(10)[5], 0.75f);
        b.stop();
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(rig.render(10)[5], 0.25f);
        // Stopping drops the sources but leaves the sink usable, so a new source sounds again.
        b.append(test_sources::constant(0.5f, 100000, 1, 44100));
        EXPECT_EQ(rig.render(10)[5], 0.75f);
    }
    EXPECT_EQ(rig.render(10)[5], 0.25f) << "the dropped sink is silent";

    Sink moved = std::move(a);
    EXPECT_EQ(rig.render(10)[5], 0.25f) << "moving the handle keeps the sound";
}

TEST(Sink, SpeedZeroHoldsTheTapeSilent) {
    OfflineRig rig(44100, 1);
    Sink sink = new_sink(rig);
    sink.append(std::make_unique<VectorSource>(test_sources::ramp(10000), 1, 44100));
    // 441 frames are exactly 10ms, the position that must still hold after 1000 frames at speed
    // zero.
    rig.render(441);
    sink.set_speed(0.0f);
    const auto held = rig.render(1000);
    EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](float x) { return x == 0.0f; }));
    EXPECT_EQ(sink.position(), 10ms);
    EXPECT_FALSE(sink.empty());
}

TEST(Sink, TheAudioThreadDoesNotWaitForABusyOwner) {
    // A seek that takes long holds the sink on the owning thread; meanwhile the mixer must go
    // on with the other sinks and leave the busy one silent.
    class SlowSeek : public VectorSource {
    public:
        SlowSeek() : VectorSource(std::vector<float>(100000, 0.5f), 1, 44100) {}
        std::expected<void, common::TextError> try_seek(common::Duration) override {
            // Tells the test that the seek is under way, then blocks until the test lets it go.
            // Both flags are atomic because two threads use them.
            entered.store(true);
            while (!release.load()) std::this_thread::sleep_for(1ms);
            return {};
        }
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
    };
    OfflineRig rig(44100, 1);
    Sink busy = new_sink(rig);
    Sink other = new_sink(rig);
    auto source = std::make_unique<SlowSeek>();
    // Kept before the source is moved into the sink, which owns it from then on; the pointer stays
    // usable while the sink holds the source.
    SlowSeek* slow = source.get();
    busy.append(std::move(source));
    other.append(test_sources::constant(0.25f, 100000, 1, 44100));
    EXPECT_EQ(rig.render(10)[0], 0.75f);

    std::thread owner([&] { (void)busy.try_seek(1s); });
    while (!slow->entered.load()) std::this_thread::sleep_for(1ms);
    // The seek is released only after this render returns, so a mixer that waited for the busy
    // sink would hang here.
    const auto during = rig.render(256);
    slow->release.store(true);
    // Joined before the busy sink is rendered again, so the seek has finished and both sinks must
    // sound.
    owner.join();
    EXPECT_TRUE(std::all_of(during.begin(), during.end(), [](float x) { return x == 0.25f; }));
    EXPECT_EQ(rig.render(10)[0], 0.75f);
}

}  // namespace
