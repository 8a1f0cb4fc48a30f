/*
 * Checks that a layer rendered piece by piece gives, bit for bit, the samples that
 * `render_layer_buffer` gives in one go. One song text supplies the layers. The fixture writes the
 * sample files they need, loads the text, and hands out either the whole render, which serves as
 * the reference, or a fresh stream on the same layer, tempo and parameters. The tests then vary
 * how the stream gets to a frame (block sizes, checkpoints, skips, a shared plan, several
 * threads), drain the rest and compare it with the reference from that frame on. Samples are
 * interleaved stereo, so frame f starts at index 2 * f. The last test compares errors instead of
 * samples.
 */
#include "engine/track/player/layer_stream.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/decode/file_samples.hpp"
#include "tests/engine/track/graph/temp_dir.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

using track::player::LayerStream;
using track::player::Params;
using track::player::PlayerError;

// A tempo that speeds up, so that beats and frames are not proportional.
const song::Tempo tempo{200, 1.25f, 4};
// Gives `open`, the parameter that both effects of `param_filters` name, a value. The whole render
// and each stream must be given the same one, or the comparison would be between two different
// sounds.
const Params params = {{"open", 0.4f}};

// Sounds that use every feature of a voice, a sampler, and voice sounds solo and in ensemble;
// layers that place them through notes with curves, motifs and subtracks, under each effect, in
// loops, and sung.
const char* const document = R"(# Songs
## s
@tempo 200
@layer busy

# Waves
## bumpy
0 0
0.25 1 ease-in
0.5 -0.5 linear
1 0

# Tunings
## just
1 9/8 5/4 4/3 3/2 5/3 15/8

# Reverb
## room
room_size 0.3
decay 0.6
mix 0.4
predelay 0.005

# Sounds
## organ
sine 0.6
octave 0.2
wave@3 bumpy 0.1
@attack 0.01 linear
@release 0.05 ease-out

## grit
saw 0.5
square@2 0.3 duty 0.3
@noise 0.3
@distortion 1.5
@steps 6
@duty_sweep 0.4
@filter 900 3000 0.1 ease-out
@decay 0.1

## wobble
tri 0.7
@vibrato 6 0.5
@tremolo 5 0.4 square
@slide -3 0.05
@arpeggio 0 4 7 rate 16
@detune 0.3
@vol-jitter 0.4
@sustain 0.8
@volume 0.7

## hiss
@noise 1
@volume 0.3
@decay 0.03

## hush

## pad
sine 0.5
fifth 0.3
@attack 0.1
@release 0.3

## singer
@voice female vibrato 0.3

## choir
@voice male ensemble 3

## tone
@sample "tone.wav" @-12..6
@sample "low.wav" @7..30
@volume 0.8
@detune 0.2
@vol-jitter 0.3

# Motifs
## figure
0 0 0.25
0.25 4 0.25 glide 3
0.5 7 0.5 vol-ramp 0.2
0.75 12 0.25
  pitch 0 0, 0.5 2 ease-in, 1 -1

# Layers
## busy
@pan -0.4 @tuning just @root 330
organ 0 0 1
grit 0 7 0.75 volume 0.6
wobble 0 4 1.5 glide -5 ease-out
hiss 0.25 0 0.5
organ 0.5 12 1 vol-ramp 0.1 repeat 3
  pitch 0 0, 0.3 2 ease-in, 1 -1
  volume 0 1, 0.5 0.3 ease, 1 1
wobble 0.5 -5 0.75 arpeggio 0 3 7 12 rate 24
grit 1 3 0.5
hush 1 0 1
pad 1.25 -12 0.5
motif figure 0.125 organ transpose 2
  note 1 skip
  note 2 pitch 5
motif figure 1 wobble tuning just
  trim 1 3

## lowpass
@effect lowpass 700
subtrack busy 0

## highpass
@effect highpass 1500
subtrack busy 0

## param_filters
@effect lowpass param open 200 3000
@effect highpass param open 100 900
subtrack busy 0

## short_echo
@effect echo 0.03 0.6 0.5
subtrack busy 0

## long_echo
@effect delay_sync 1.5 0.7 0.5
subtrack busy 0 pad transpose -5

## tremolo
@effect tremolo 7 0.6
subtrack busy 0

## crusher
@effect bitcrusher 4
subtrack busy 0

## compressor
@effect compressor 0.1 6 0.001 0.2
subtrack busy 0

## eq
@effect eq 6 -4 200 2000
subtrack busy 0

## reverb
@effect reverb 0.6 0.7 0.4 0.02
subtrack busy 0

## chain
@effect highpass 60
@effect compressor 0.3 3
@effect lowpass 6000
@effect delay_sync 0.25 0.4 0.3
@effect tremolo 4 0.5
@effect reverb room
@effect eq 3 -2
@effect bitcrusher 10
subtrack busy 0.5 transpose 3

## history_free
@effect tremolo 9 0.7
@effect bitcrusher 6
subtrack busy 0

## looped
@loop 1.5 @pan 0.3
subtrack busy 0
pad 1 0 2
organ 1.5 0 1
organ 2 0 1

## short_loop
@loop 0.5 @effect echo 0.4 0.5 0.5 @effect reverb 1 0.6 0.5 0.5
organ 0 0 1
wobble 0.25 5 1

## sung
@effect reverb 0.4 0.5 0.3 0.01
organ 0 0 1
singer 0.25 0 0.5 "la"
singer 0.75 2 0.5 "'li"
choir 0.5 -12 1 "oh"
grit 0.5 0 0.5
singer 1.5 4 0.5 "do"
organ 1.75 0 0.25

## sung_loop
@loop 1
singer 0.5 0 1 "aa"
organ 0.25 0 1
grit 0.5 -3 0.5
choir 1 0 1 "la"

## sampled
@pan 0.6 @effect compressor 0.2 4 0.002 0.05
tone 0 0 0.5
tone 0.1 5 0.5
tone 0.2 -7 0.5 vol-ramp 0.3
tone 0.2 12 0.5
organ 0.1 0 0.5

## sampled_loop
@loop 0.3
tone 0 -3 1
tone 0.2 2 1
organ 0 0 1

## silent_loop
@loop 0.5
hush 0 0 1

## empty
)";

// The layers of the document that the block-size test walks through. The list is kept by hand: a
// layer added to the document is not covered there until its name is added here too.
const std::vector<std::string> layer_names = {
    "busy",      "lowpass",   "highpass",     "param_filters", "short_echo",
    "long_echo", "tremolo",   "crusher",      "compressor",    "eq",
    "reverb",    "chain",     "history_free", "looped",        "short_loop",
    "sung",      "sung_loop", "sampled",      "sampled_loop",  "silent_loop",
    "empty"};

// The first sample where the two differ in their bits, or -1 when they are the same.
long first_difference(std::span<const float> a, std::span<const float> b) {
    // Unequal lengths count as a difference at the end of the shorter one, without looking at the
    // samples: 8 against 10 samples gives 8, even if sample 0 differs as well.
    if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
    // Bits are compared rather than values, so 0.0f and -0.0f differ, while two NaNs of the same
    // bits agree. The index returned counts samples, not frames: 2469 is the second channel of
    // frame 1234.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]))
            return static_cast<long>(i);
    return -1;
}

// Renders the stream to its end in blocks of `block` frames.
std::vector<float> drain(LayerStream& stream, std::size_t block) {
    // `block` must be at least 1, since with 0 the test for a short block could not end the loop.
    // Draining starts at the stream's present position, so after a skip or a restore the result is
    // only the tail.
    std::vector<float> out;
    std::vector<float> buffer(2 * block);
    for (;;) {
        const std::size_t got = stream.render(buffer);
        // Only the frames just rendered are kept; after a short last block the rest of the buffer
        // still holds the block before it.
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(2 * got));
        // A short block marks the end. 1000 frames in blocks of 256 end with one of 232; in blocks
        // of 250 there are four full ones and then a fifth call that gives 0.
        if (got < block) return out;
    }
}

// Holds the loaded document and makes matching pairs of reference and stream from it. gtest builds
// a new fixture for each test, so the files are written and the document is loaded afresh every
// time.
class LayerStreamTest : public track::testing::TempDirTest {
protected:
    void SetUp() override {
        // The base class goes first, because the files below are written into its `dir`.
        TempDirTest::SetUp();
        // A decaying sine: 0.06 radians a sample is a period of about 105 samples, and the level
        // falls by a factor of e every 3000, to about 0.04 at the end.
        std::vector<float> tone(8820);
        std::vector<float> low(3000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.7f * std::sin(static_cast<float>(i) * 0.06f) *
                      std::exp(-static_cast<float>(i) / 3000.0f);
        // A square wave, 40 samples at 0.4 and 40 at -0.3. The uneven levels give it an offset
        // from zero, and the file is written at 22050 Hz, where its 80-sample period is about 276
        // Hz.
        for (std::size_t i = 0; i < low.size(); ++i) low[i] = (i / 40) % 2 == 0 ? 0.4f : -0.3f;
        player_test::write_wav(dir / "tone.wav", tone);
        player_test::write_wav(dir / "low.wav", low, 22050);
        // The sampled layer reads a real file from the test's folder.
        loaded = player_test::load(document, platform::decode::file_samples());
    }

    // Returns a copy that carries the name it was looked up by, so the whole render and the stream
    // are given identical layers.
    song::note::Layer layer(const std::string& name) const {
        song::note::Layer found = loaded.layer(name);
        found.name = name;
        return found;
    }

    // The reference the streams are measured against. Its arguments must stay the same as those in
    // `stream`; an error is passed on so that the caller can report it.
    std::expected<std::vector<float>, PlayerError> whole(const std::string& name) const {
        return track::player::render_layer_buffer(layer(name), *loaded.bank, dir, tempo, params);
    }

    // Each call makes a new stream that stands at frame 0, with a plan of its own. Tests that want
    // two streams on one plan build the second from `plan()` instead.
    LayerStream stream(const std::string& name) const {
        auto made = LayerStream::create(layer(name), *loaded.bank, dir, tempo, params);
        EXPECT_TRUE(made) << name << ": " << (made ? "" : made.error().message());
        return std::move(*made);
    }

    player_test::Loaded loaded;
};

// Covers sizes from a call per frame up to one call for the whole layer. The last size is one
// frame more than the layer has, so the first call already comes back short.
TEST_F(LayerStreamTest, BlocksOfAnySizeGiveTheWholeRenderToTheBit) {
    for (const std::string& name : layer_names) {
        const auto want = whole(name);
        ASSERT_TRUE(want) << name << ": " << want.error().message();
        // Every layer but the empty one sounds, so that a wrong sum shows.
        if (name != "empty" && name != "silent_loop") {
            // Without this, a layer that fell silent in both renders would still compare as equal.
            ASSERT_GT(player_test::peak(*want), 0.01f) << name;
        }
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{256},
                                        std::size_t{4096}, want->size() / 2 + 1}) {
            // A new stream for each size, since `drain` leaves the last one at its end.
            LayerStream s = stream(name);
            EXPECT_EQ(s.frames(), want->size() / 2) << name;
            EXPECT_EQ(s.loops(), layer(name).loop_length.has_value()) << name;
            const std::vector<float> got = drain(s, block);
            EXPECT_EQ(first_difference(got, *want), -1) << name << ", blocks of " << block;
            EXPECT_EQ(s.position(), s.frames()) << name;
            // Room for one frame, so that the 0 expected below comes from the stream having ended
            // and not from an empty buffer.
            std::vector<float> more(2);
            EXPECT_EQ(s.render(more), 0u) << name << ": nothing after the end";
        }
    }
    // Two ways of being silent: without notes or a loop there are no frames at all, whereas a loop
    // whose only note makes no sound still has its length to fill.
    EXPECT_EQ(stream("empty").frames(), 0u);
    EXPECT_GT(stream("silent_loop").frames(), 0u);
}

TEST_F(LayerStreamTest, BlocksOfChangingSizesAndOddBuffers) {
    for (const char* name : {"busy", "chain", "sung", "sampled_loop", "short_loop"}) {
        const auto want = whole(name);
        ASSERT_TRUE(want);
        LayerStream s = stream(name);
        std::vector<float> got;
        // One round of the seven sizes is 5500 frames. Small and large blocks follow each other,
        // so that block borders fall at uneven places. The 7 in the index below is the length of
        // this array.
        const std::size_t sizes[] = {3, 1000, 1, 64, 4097, 2, 333};
        // The loop ends on the position, not on a short block, so it relies on each call moving
        // the stream forward.
        for (std::size_t k = 0; s.position() < s.frames(); ++k) {
            // An odd buffer holds one sample that is no whole frame: it is left alone.
            std::vector<float> buffer(2 * sizes[k % 7] + 1, 42.0f);
            // A size of 3 gives a buffer of 7 samples: three frames are written, and the seventh
            // must still be the 42 it was filled with.
            const std::size_t n = s.render(buffer);
            EXPECT_EQ(buffer.back(), 42.0f);
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(2 * n));
        }
        EXPECT_EQ(first_difference(got, *want), -1) << name;
    }
}

// Three uses of one checkpoint: back in its own stream, in another stream, and in its own stream
// again. The tail has to match to the bit, so whatever sounds or echoes across the checkpoint must
// come back with it.
TEST_F(LayerStreamTest, ARestoredCheckpointContinuesExactly) {
    for (const char* name : {"busy", "long_echo", "compressor", "reverb", "chain", "looped",
                             "short_loop", "sung", "sung_loop", "sampled", "history_free"}) {
        const auto want = whole(name);
        ASSERT_TRUE(want);
        const std::uint64_t frames = want->size() / 2;
        // The places include both ends. At `frames` the tail is empty and the restored stream has
        // to give nothing. A layer listed above needs at least 5000 frames, or the exact count
        // asserted below fails.
        for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5000},
                                       frames / 2 + 3, frames - 1, frames}) {
            LayerStream s = stream(name);
            std::vector<float> head(2 * at);
            ASSERT_EQ(s.render(head), at);
            // Taken after rendering up to `at`, so the checkpoint holds the state that the frames
            // before it left behind.
            const LayerStream::Checkpoint saved = s.checkpoint();
            EXPECT_EQ(saved.position(), at);
            const std::vector<float> tail(want->begin() + static_cast<long>(2 * at), want->end());

            // Back to it after rendering on (to the end, so every voice and phrase has ended).
            drain(s, 999);
            // The stream stands at its end here, so this restore goes backwards, except when `at`
            // is the end itself.
            s.restore(saved);
            EXPECT_EQ(s.position(), at);
            EXPECT_EQ(first_difference(drain(s, 256), tail), -1) << name << " at " << at;

            // Into another stream of the same plan and effects that stands elsewhere.
            auto effects =
                track::player::prepare_layer_effects(layer(name).effects, *loaded.bank, tempo);
            ASSERT_TRUE(effects);
            LayerStream other(s.plan(), *effects, params);
            // Up to 3000 frames are rendered first, so that `other` has notes and effect state of
            // its own, which the restore must replace completely.
            std::vector<float> elsewhere(2 * std::min<std::uint64_t>(frames, 3000));
            other.render(elsewhere);
            other.restore(saved);
            EXPECT_EQ(first_difference(drain(other, 7), tail), -1)
                << name << " at " << at << " in another stream";

            // Twice from one checkpoint.
            s.restore(saved);
            // Passes only if neither the restores nor the rendering after them changed the
            // checkpoint.
            EXPECT_EQ(first_difference(drain(s, 4096), tail), -1) << name << " again at " << at;
        }
    }
}

// A skip must leave the stream as if it had rendered every frame up to the target. For the echo
// and the chain that includes the sound still held in their effects, which the tail would
// otherwise lack.
TEST_F(LayerStreamTest, SkippingAheadOrBackContinuesAsRenderingThrough) {
    for (const char* name : {"busy", "history_free", "tremolo", "crusher", "looped", "sung",
                             "sung_loop", "sampled", "short_echo", "chain"}) {
        const auto want = whole(name);
        ASSERT_TRUE(want);
        const std::uint64_t frames = want->size() / 2;
        // The reference from frame `from` on; for `frames` it is empty.
        const auto tail = [&](std::uint64_t from) {
            return std::vector<float>(want->begin() + static_cast<long>(2 * from), want->end());
        };
        // The first and last frame, their neighbours, and places in between where notes are
        // already sounding.
        for (const std::uint64_t target : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2222},
                                           frames / 2 + 1, frames - 1, frames}) {
            // Ahead from the start.
            LayerStream s = stream(name);
            s.skip_to(target);
            EXPECT_EQ(s.position(), target);
            EXPECT_EQ(first_difference(drain(s, 300), tail(target)), -1)
                << name << ", skipped to " << target;

            // Back from the end, and ahead from part-way.
            s.skip_to(target);
            EXPECT_EQ(first_difference(drain(s, 4096), tail(target)), -1)
                << name << ", skipped back to " << target;
            LayerStream partway = stream(name);
            // A third of the way: 740 frames for the target 2222. For the targets 0 and 1 it is
            // none, and the stream skips from its start.
            std::vector<float> head(2 * (target / 3));
            partway.render(head);
            partway.skip_to(target);
            EXPECT_EQ(first_difference(drain(partway, 1000), tail(target)), -1)
                << name << ", skipped from " << target / 3 << " to " << target;

            // From a checkpoint before the target, with the stream past it; a checkpoint after
            // the target cannot serve.
            LayerStream marker = stream(name);
            head.assign(2 * (target / 2), 0.0f);
            marker.render(head);
            // Taken at half the target, frame 1111 for 2222, so it is never past the target. The
            // drain then takes the stream to its end, and the skip has to go back with the
            // checkpoint's help.
            const LayerStream::Checkpoint before = marker.checkpoint();
            drain(marker, 4096);
            const LayerStream::Checkpoint after = marker.checkpoint();
            marker.skip_to(target, &before);
            EXPECT_EQ(first_difference(drain(marker, 256), tail(target)), -1)
                << name << ", from a checkpoint to " << target;
            // `after` stands at the end of the layer. For a target of `frames` it would no longer
            // be a later checkpoint, so none is passed in that case.
            marker.skip_to(target, target < frames ? &after : nullptr);
            EXPECT_EQ(first_difference(drain(marker, 256), tail(target)), -1)
                << name << ", past a later checkpoint to " << target;
        }
        LayerStream s = stream(name);
        // A target past the end stops at the end; the position never exceeds `frames`.
        s.skip_to(frames + 1000);
        EXPECT_EQ(s.position(), frames) << name;
    }
}

// Two streams on one plan take turns on one thread. Anything that one of them kept in the plan
// while rendering would show up in the samples of the other.
TEST_F(LayerStreamTest, StreamsSharingAPlanRenderIndependently) {
    for (const char* name : {"chain", "long_echo", "sung", "sampled"}) {
        const auto want = whole(name);
        ASSERT_TRUE(want);
        LayerStream a = stream(name);
        auto effects =
            track::player::prepare_layer_effects(layer(name).effects, *loaded.bank, tempo);
        ASSERT_TRUE(effects);
        LayerStream b(a.plan(), *effects, params);
        // The second stream starts ahead, so its output is compared with the reference from frame
        // 1234, which is sample 2468.
        b.skip_to(1234);
        std::vector<float> got_a;
        std::vector<float> got_b;
        // Both streams write into this buffer, so each block is copied out before the other stream
        // renders.
        std::vector<float> buffer(2 * 500);
        // Turn about, each at its own place in the layer.
        while (a.position() < a.frames() || b.position() < b.frames()) {
            // The first stream takes 500 frames a turn and the second 77, so they drift apart. The
            // one that ends first goes on being called and adds 0 frames.
            std::size_t n = a.render(buffer);
            got_a.insert(got_a.end(), buffer.begin(), buffer.begin() + static_cast<long>(2 * n));
            n = b.render(std::span<float>(buffer).first(2 * 77));
            got_b.insert(got_b.end(), buffer.begin(), buffer.begin() + static_cast<long>(2 * n));
        }
        EXPECT_EQ(first_difference(got_a, *want), -1) << name;
        EXPECT_EQ(first_difference(got_b, std::span<const float>(*want).subspan(2 * 1234)), -1)
            << name;
    }
}

TEST_F(LayerStreamTest, StreamsOfOnePlanRenderOnSeveralThreadsAtOnce) {
    // The plan, and through it the bank, the sample data, the wave tables and the phrases to
    // sing, is read by every thread at once; each stream is its thread's own.
    for (const char* name : {"sung", "sampled", "chain"}) {
        const auto want = whole(name);
        ASSERT_TRUE(want);
        // Only lends its plan and is never rendered itself; it outlives the threads that refer to
        // it.
        const LayerStream first = stream(name);
        auto effects =
            track::player::prepare_layer_effects(layer(name).effects, *loaded.bank, tempo);
        ASSERT_TRUE(effects);
        const std::size_t blocks[] = {1, 97, 4096};
        // Sized before the threads start, so that each one assigns its own element and the outer
        // vector never reallocates under them.
        std::vector<std::vector<float>> got(std::size(blocks));
        {
            // The threads are joined when this inner scope ends, so the results are read only
            // after all of them have finished.
            std::vector<std::jthread> threads;
            for (std::size_t t = 0; t < std::size(blocks); ++t)
                threads.emplace_back([&, t] {
                    // The stream is built inside the thread, so that setting it up from the shared
                    // plan also happens concurrently.
                    LayerStream own(first.plan(), *effects, params);
                    got[t] = drain(own, blocks[t]);
                });
        }
        for (std::size_t t = 0; t < std::size(blocks); ++t)
            EXPECT_EQ(first_difference(got[t], *want), -1) << name << ", blocks of " << blocks[t];
    }
}

// Both ways of rendering must refuse a broken layer with the same message. Most layers here have
// one fault, but `note_before_effect` has two, an unknown reverb preset and an unknown sound, so
// it passes only if both ways report the same one of them.
TEST_F(LayerStreamTest, CreationFailsWithTheWholeRendersFirstError) {
    const auto broken = player_test::load(R"(# Songs
## s
@layer unknown_sound

# Sounds
## mute
@voice tenor
## speaker
@voice female
## wavy
nosuchwave 1

# Layers
## unknown_sound
sine 0 0 1
nosuch 1 0 1
## unknown_motif
motif nothing 0 sine
## cyclic
subtrack cyclic 1
## unknown_wave
wavy 0 0 1
## no_text
speaker 0 0 1
## unknown_voice
sine 0 0 1
mute 0.5 0 1 "la"
## unknown_reverb
@effect reverb nowhere
sine 0 0 1
## note_before_effect
@effect reverb nowhere
sine 0 0 1
nosuch 0 0 1
)");
    for (const char* name : {"unknown_sound", "unknown_motif", "cyclic", "unknown_wave", "no_text",
                             "unknown_voice", "unknown_reverb", "note_before_effect"}) {
        song::note::Layer l = broken.layer(name);
        l.name = name;
        // The expected message is taken from the whole render rather than written out, so a change
        // of wording needs no edit here, while a stream that words or orders its errors
        // differently fails.
        const auto want = track::player::render_layer_buffer(l, *broken.bank, dir, tempo, params);
        ASSERT_FALSE(want) << name;
        const auto got = LayerStream::create(l, *broken.bank, dir, tempo, params);
        ASSERT_FALSE(got) << name;
        EXPECT_EQ(got.error().message(), want.error().message()) << name;
    }
}

}  // namespace
