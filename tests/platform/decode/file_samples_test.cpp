// Sample files on disk as the application and the command line load them: opened, decoded and
// converted by the platform's loader, then rendered by the engine.

#include "platform/decode/file_samples.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/track/player/render_layer.hpp"
#include "engine/track/player/sampler.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

using engine::system::SampleLoadError;
using track::player::load_sample;
using track::player::SampleCache;

class SampleFiles : public track::testing::TempDirTest {};

TEST_F(SampleFiles, LoadingCachesByPathAndReportsOpenAndDecodeFailures) {
    player_test::write_wav(dir / "tone.wav", {0.5f, -0.5f, 0.25f});
    write("junk.wav", "this is no audio");
    SampleCache cache;
    const engine::system::SampleLoader& files = *platform::decode::file_samples();
    auto first = load_sample(cache, files, dir / "tone.wav");
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ((*first)->size(), 3u);
    auto again = load_sample(cache, files, dir / "tone.wav");
    ASSERT_TRUE(again);
    // Comparing the pointers, not the samples, shows that the second load came from the cache:
    // decoding the file again would give equal samples in another object.
    EXPECT_EQ(again->get(), first->get());

    auto missing = load_sample(cache, files, dir / "missing.wav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "could not open audio file '" +
                                             (dir / "missing.wav").string() +
                                             "': No such file or directory");
    // On Linux a directory can be opened for reading, so a successful open alone does not mean
    // that the path can be loaded.
    auto folder = load_sample(cache, files, dir);
    ASSERT_FALSE(folder);
    EXPECT_THAT(folder.error().message(), testing::EndsWith("': Is a directory"));
    auto junk = load_sample(cache, files, dir / "junk.wav");
    ASSERT_FALSE(junk);
    EXPECT_THAT(junk.error().message(),
                testing::StartsWith("could not decode audio file '" + (dir / "junk.wav").string()));
}

TEST_F(SampleFiles, ANoteAtTheNaturalPitchPlaysTheSampleAtRateOne) {
    std::vector<float> ramp(1000);
    // Neighbouring samples differ by 0.005, or 0.0025 after the sound's volume of 0.5. That is far
    // above the tolerance of 1e-4 used below, so playback shifted by a single frame would show.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % 100) / 200.0f;
    std::filesystem::create_directories(dir / "kit");
    player_test::write_wav(dir / "kit" / "ramp.wav", ramp);
    // In the note lines the first number is the start in beats and the second the pitch in
    // semitones from the natural one. The sample's path is relative to the folder handed to
    // render_layer.
    const auto doc = player_test::load(
        "# Songs\n## s\n@layer a\n"
        "# Sounds\n## smp\n@sample \"kit/ramp.wav\"\n@volume 0.5\n"
        "# Layers\n## a\n@pan -1\nsmp 1 0 1\n## b\nsmp 0 12 1\n"
        "## slow\nsmp 0 -1000 1\n## slow_loop\n@loop 1\nsmp 0 -1000 1\n",
        platform::decode::file_samples());
    const song::Tempo tempo{60, 1, 0};  // one beat per second
    auto a = track::player::render_layer(doc.layer("a"), *doc.bank, dir, tempo);
    ASSERT_TRUE(a) << a.error().message();
    // Beat 1 falls on frame 44100 and the sample adds its 1000 frames: 45100 in all.
    ASSERT_EQ(player_test::frames(*a), 44100u + ramp.size());
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // Left only; the decoder's 16-bit rounding is all that differs.
        EXPECT_NEAR((*a)[2 * (44100 + i)], ramp[i] * 0.5f, 1e-4f) << i;
        EXPECT_EQ((*a)[2 * (44100 + i) + 1], 0.0f);
    }
    // An octave up plays twice as fast.
    auto b = track::player::render_layer(doc.layer("b"), *doc.bank, dir, tempo);
    ASSERT_TRUE(b);
    // 12 semitones double the rate, so 1000 frames shrink to 500.
    EXPECT_EQ(player_test::frames(*b), ramp.size() / 2);

    // Played absurdly slowly the sample would outlast an hour; a loop cuts it to its length.
    song::note::Layer slow = doc.layer("slow");
    // The error checked below quotes the layer's name, so the copy is given one before it is
    // rendered.
    slow.name = "slow";
    // At -1000 semitones the rate is 2^(-1000/12), which stretches 1000 frames to about 1e28. A
    // 64-bit count cannot hold that, so the limit must be applied before the length becomes an
    // integer or a buffer size.
    auto too_long = track::player::render_layer(slow, *doc.bank, dir, tempo);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().message(), "layer 'slow' would be longer than one hour of audio");
    auto cut = track::player::render_layer(doc.layer("slow_loop"), *doc.bank, dir, tempo);
    ASSERT_TRUE(cut);
    // A loop of one beat at 60 beats per minute is 44100 frames. The same stretched note is
    // accepted here because the loop bounds what has to be rendered.
    EXPECT_EQ(player_test::frames(*cut), 44100u);
}

TEST_F(SampleFiles, TheLoaderTellsFilesThatDoNotOpenFromFilesThatDoNotDecode) {
    player_test::write_wav(dir / "tone.wav", {0.5f, -0.5f});
    write("junk.wav", "this is no audio");
    write("empty.wav", "");
    std::filesystem::create_directories(dir / "folder.wav");
    // Opened blocking, a FIFO would hang the load.
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    // A folder and a FIFO count as Open failures along with a missing file, while an empty regular
    // file opens and fails only as Decode. The reasons come bare, without the prefix that
    // load_sample puts before them.
    const struct {
        std::string name;
        std::optional<SampleLoadError::Kind> failure;
        std::string reason;  // its start
    } cases[] = {
        {"tone.wav", std::nullopt, ""},
        {"missing.wav", SampleLoadError::Kind::Open, "No such file or directory"},
        {"folder.wav", SampleLoadError::Kind::Open, "Is a directory"},
        {"fifo.wav", SampleLoadError::Kind::Open,
         "'" + (dir / "fifo.wav").string() + "' is not a regular file"},
        {"junk.wav", SampleLoadError::Kind::Decode, ""},
        {"empty.wav", SampleLoadError::Kind::Decode, ""},
    };
    const engine::system::SampleLoader& files = *platform::decode::file_samples();
    for (const auto& c : cases) {
        auto loaded = files.load(dir / c.name);
        if (!c.failure) {
            ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().message();
            EXPECT_EQ(loaded->size(), 2u);
            continue;
        }
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().kind(), *c.failure) << c.name;
        EXPECT_THAT(loaded.error().message(), testing::StartsWith(c.reason)) << c.name;
        // The Decode cases give an empty reason, which StartsWith matches against any message, so
        // the message is also required to say something.
        EXPECT_FALSE(loaded.error().message().empty()) << c.name;
    }
}

}  // namespace
