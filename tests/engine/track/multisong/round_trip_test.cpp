/*
 * Checks that writing a track document and reading it back loses nothing. Hand-written texts are
 * parsed, written, parsed and written again; random models start at the writing step. In both
 * cases expect_same() compares the two documents, and the second text must equal the first written
 * one. Since a parser that dropped a line would drop it on both trips, a separate test counts what
 * the large sample text holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/track/multisong/track_sections.hpp"
#include "tests/engine/track/multisong/random_model.hpp"

namespace {

using track::multisong::TrackDocument;

// Instances carry the source line of their body, which moves when blank lines are normalised.
bool same_blocks(const std::vector<sectioned::Instance>& a,
                 const std::vector<sectioned::Instance>& b) {
    // The sizes must be compared first, because the loop indexes b by the length of a. The
    // recursion ends at blocks without children.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].lines != b[i].lines ||
            !same_blocks(a[i].children, b[i].children))
            return false;
    return true;
}

// Names the first list item that differs, with both written forms, so a failure shows where.
void expect_same(const TrackDocument& expected, const TrackDocument& actual,
                 const std::string& text) {
    EXPECT_EQ(expected.preamble, actual.preamble);
    EXPECT_EQ(expected.meta, actual.meta);
    // Generic because each list has its own item type. A failed ASSERT inside returns only from
    // this lambda, so the remaining lists are still compared.
    const auto compare = [&](const auto& want, const auto& got) {
        EXPECT_EQ(want.preamble, got.preamble) << want.title();
        ASSERT_EQ(want.items.size(), got.items.size()) << want.title() << "\n" << text;
        for (std::size_t i = 0; i < want.items.size(); ++i) {
            if (want.items[i] == got.items[i]) continue;
            std::string wrote, rewrote;
            // Only the value is written out, not the item's name. If two items differ in name
            // alone, both printed forms look the same.
            sectioned::serialize_item(want.items[i].value, wrote);
            sectioned::serialize_item(got.items[i].value, rewrote);
            ADD_FAILURE() << want.title() << " item " << i << " '" << want.items[i].name
                          << "' differs after reading back\nwritten:\n"
                          << wrote << "read back and written again:\n"
                          << rewrote;
        }
    };
    // Calls compare once for each list, by position. The 9 must follow the number of lists: too
    // large does not compile, but too small would silently leave the last lists unchecked.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (compare(std::get<I>(expected.sections.lists()), std::get<I>(actual.sections.lists())),
         ...);
    }
    (std::make_index_sequence<9>{});
    // Fatal, because the loop below uses the expected count to index the actual sections.
    ASSERT_EQ(expected.unknown.size(), actual.unknown.size());
    for (std::size_t i = 0; i < expected.unknown.size(); ++i) {
        EXPECT_EQ(expected.unknown[i].title, actual.unknown[i].title);
        EXPECT_EQ(expected.unknown[i].preamble, actual.unknown[i].preamble);
        EXPECT_TRUE(same_blocks(expected.unknown[i].instances, actual.unknown[i].instances));
    }
}

// Every section kind, the Meta block, imports and a section no kind claims.
const std::string every_kind = R"(@import std:drums
@import lib/extra.track as x refresh

# Meta
@title Night Drive
@author someone
## Description
A test of everything.

Second paragraph.
## Tags
test
# Songs
## intro
@tempo 90 180
@signature 7 8
@seed 42
@param energy 0.5
@param mood 2
@length 32
@layer drums
@layer bass
@marker 16 drop
@marker 8 build
@jump verse 4 tempo ×1.5 via fill sound kick if plays < 3
@jump-at drop verse tempo 140 if energy >= 0.75
@jump-at 24 outro if random != 0.5
## verse
@tempo param speed 2
@layer drums
@jump intro
# Layers
## drums
@volume param energy 0.8 @pan -0.5 @mute true @loop 16 skip 4 @tuning just @root 220
@effect lowpass 800
@effect highpass param energy 100 4000
@effect echo 0.25 0.4 0.3
@effect bitcrusher 8
@effect compressor 0.5 4 0.01 0.2
@effect eq 3 -2 200 5000
@effect delay_sync 0.5 0.3 0.2
@effect reverb 0.6 0.5 0.3 0.02
@effect reverb hall
@effect tremolo 5 0.5
kick 4 0 1 volume 0.8
kick 0 0 1 glide 7 linear repeat 4
  volume 0 0, 0.5 1 ease-in, 1 0
snare 1 2 0.5 "hello  big world" arpeggio 0 4 7 rate 8
voice 2 0 1 "'la" vol-ramp 0.5 ease-out
lead 3 5 2
  pitch 0 0, 0.5 3 ease-in, 1 0
motif riff 8 kick transpose 12 tuning just
  note 0 skip
  note 1 pitch 5 start 0.5 duration 2 glide 1 volume 0.5 text "oh" pitch-curve 0 0, 1 2 linear
  trim 0 3
subtrack bass 16 lead transpose -12 tuning just
  note 2 volume 0.25
subtrack bass 0
## bass
@volume 0.5
bass 0 -12 4
# Sounds
## kick
sine 1
sub 0.5
wave@2 mywave 0.7
square@3 0.25 duty 0.5
@decay 0.25 ease-out
@slide 5 0.04
@volume 0.9
## sampler
@sample "drum loop.wav" @0..12
@sample "hit.wav"
@sample "low.wav" @ -inf..-1
## choir
@voice alto formant-shift 1.2 tilt 0.5 ensemble 3
@voice alto breathiness 0.2
@arpeggio 0 3 7 rate 12
@distortion 0.5
@detune 0.1
@vol-jitter 0.2
@steps 8
@attack 0.01 linear
@release 0.5
@sustain 0.7
@noise 0.1
@vibrato 5 0.2 square
@tremolo 3 0.1
@filter 800 1200 0.3 ease-out
@duty_sweep 0.1
# Tunings
## just
9/8 5/4 3/2
## tet
equal 19
## wide
equal 13
period 3
# Waves
## mywave
0 0
0.5 1 linear
1 0
# Subtitles
## words
8 world
0 hello  there
4
# Motifs
## riff
0 0 1
2 3 0.5 glide -2
  volume 0 1, 1 0 linear
1 5 1 "la"
## fill
0 0 0.25 repeat 3
# Snapshots
## calm
energy 0.25
mood 1
energy 0.1
# Reverb
## hall
room_size 0.9
mix 2
predelay -1
# Notes
Free text kept.
## block
a

b
### deeper
c
)";

TEST(RoundTrip, DocumentsReadBackTheSameAndWriteIdentically) {
    const std::vector<std::string> texts = {
        every_kind,
        "",
        "@import std:instruments\n",
        "# Songs\n## only\n",
        "# Sounds\n\n\n## empty\n\n# Layers\n## a\n# Tunings\n## t\n# Reverb\n## r\n",
        "# Layers\n## a\n@volume 1 @pan 0 @root 440\nx 1e3 -0 0.5\n",
        // Texts that read back trimmed must not be written at the start of a line as headings.
        "# Snapshots\n## a\n  #x 1\n",
        "# Sounds\n## a\n  #x 1\n",
        "# Meta\n## Tags\n  #x\n",
        // A CR at the end of a kept line is not half of a line ending.
        "# Notes\nabc\r\r\n",
    };
    // The written text is not compared with the source text, which may spell the same thing in
    // another way, such as 1e3 or notes out of order. It is the second writing that must match the
    // first.
    for (const std::string& text : texts) {
        const auto first = TrackDocument::parse_with(text, false);
        ASSERT_TRUE(first) << first.error().message() << "\n" << text;
        const std::string written = first->serialize();
        const auto second = TrackDocument::parse_with(written, true);
        ASSERT_TRUE(second) << second.error().message() << "\n" << written;
        // A fatal failure inside expect_same() leaves only that function, so the comparison of the
        // two texts below still runs.
        expect_same(*first, *second, written);
        EXPECT_EQ(second->serialize(), written);
    }
}

// The counts are taken from the sample text by hand, so a change to that text must be followed
// here.
TEST(RoundTrip, EveryKindDocumentHoldsWhatItSays) {
    const auto document = TrackDocument::parse_with(every_kind, false);
    ASSERT_TRUE(document);
    const auto& s = document->sections;
    EXPECT_EQ(s.songs.items.size(), 2u);
    EXPECT_EQ(s.layers.items.size(), 2u);
    EXPECT_EQ(s.sounds.items.size(), 3u);
    EXPECT_EQ(s.tunings.items.size(), 3u);
    EXPECT_EQ(s.waves.items.size(), 1u);
    EXPECT_EQ(s.subtitles.items.size(), 1u);
    EXPECT_EQ(s.motifs.items.size(), 2u);
    EXPECT_EQ(s.snapshots.items.size(), 1u);
    EXPECT_EQ(s.reverb.items.size(), 1u);
    // Only the Notes section is claimed by no kind. Its nested blocks belong to it and do not add
    // to this count.
    ASSERT_EQ(document->unknown.size(), 1u);
    const auto* drums = s.layers.get("drums");
    // Fatal, as the lines below read through the pointer.
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->effects.size(), 10u);
    // The five are two kicks, a snare, a voice and a lead. The indented lines under them continue
    // the note above and are not notes themselves.
    EXPECT_EQ(drums->notes.size(), 5u);
    // The two are the lines for note 0 and note 1; the trim line is not an override.
    EXPECT_EQ(drums->motifs.at(0).overrides.size(), 2u);
    EXPECT_EQ(drums->subtracks.size(), 2u);
}

TEST(RoundTrip, RandomModelsWriteAndReadBackEqual) {
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A new generator for each seed, so a seed that fails can be run alone and gives the same
        // model.
        const TrackDocument model = track::testing::RandomModel(seed).document();
        const std::string written = model.serialize();
        const auto read = TrackDocument::parse_with(written, true);
        ASSERT_TRUE(read) << read.error().message() << "\n" << written;
        expect_same(model, *read, written);
        EXPECT_EQ(read->serialize(), written);
        // The EXPECT checks do not leave the loop, so this stops at the first bad seed instead of
        // printing the same fault for hundreds of them.
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
