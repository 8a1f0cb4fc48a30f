/*
 * Small song documents held in strings are loaded through program_of, then asked about their layer
 * graph: which layers lie on a cycle, which jumps do not resolve, and how long a song lasts. Two
 * tests scale the graph up, one in the number of routes and one in depth. The last test skips the
 * parser and fills the structures by hand, so that it can pass NaN times and control the path of
 * layers being walked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/track/graph/content_end.hpp"
#include "engine/track/graph/song_program.hpp"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using track::SongProgram;

// The text is the only source and carries the same name as the root given to from_sources, so one
// string holds a test's whole document.
SongProgram program_of(const std::string& text) {
    const std::vector<std::pair<std::string, std::string>> sources = {{"t.track", text}};
    auto program = SongProgram::from_sources("t.track", sources);
    EXPECT_TRUE(program) << program.error().message();
    return std::move(*program);
}

TEST(CyclicSubtracks, ReportsEveryLayerOnACycleOnceSorted) {
    struct Case {
        std::string layers;
        std::vector<std::string> cyclic;
    };
    // Only layers on a cycle count: in the third case a leads into the loop of b and c but nothing
    // leads back to a, so it is left out. Placing b twice without a way back is no cycle, and
    // neither is a name that has no layer.
    const Case cases[] = {
        {"## B\nsubtrack A 0\n## A\nsubtrack B 0\n", {"A", "B"}},
        {"## self\nsubtrack self 0\nsubtrack self 4\n", {"self"}},
        {"## a\nsubtrack b 0\n## b\nsubtrack c 0\n## c\nsubtrack b 0\n", {"b", "c"}},
        {"## a\nsubtrack b 0\nsubtrack b 1\n## b\nkick 0 0 1\n", {}},
        {"## a\nsubtrack ghost 0\n", {}},
        // A second layer of the same name is never looked up.
        {"## a\nkick 0 0 1\n## a\nsubtrack a 0\n", {}},
    };
    for (const Case& c : cases) {
        // Song s plays no layer at all, so these cycles must be found from the layer list rather
        // than by following songs.
        const SongProgram program = program_of("# Songs\n## s\n# Layers\n" + c.layers);
        EXPECT_EQ(program.cyclic_subtracks(), c.cyclic) << c.layers;
    }
}

// Every layer places the next one twice: a walk per route would take 2^40 steps.
std::string doubling_chain(int depth) {
    std::string text = "# Songs\n## s\n@layer l0\n# Layers\n";
    for (int i = 0; i < depth; ++i)
        text += "## l" + std::to_string(i) + "\nsubtrack l" + std::to_string(i + 1) +
                " 0\nsubtrack l" + std::to_string(i + 1) + " 1\n";
    // The chain ends in a plain note from 0 to 2, so depth + 1 layers exist and none of them leads
    // back.
    text += "## l" + std::to_string(depth) + "\nkick 0 0 2\n";
    return text;
}

TEST(CyclicSubtracks, SharedSublayersAreWalkedOnce) {
    const SongProgram program = program_of(doubling_chain(40));
    EXPECT_THAT(program.cyclic_subtracks(), IsEmpty());
    // The later placement on each of the 40 levels adds 1, and the last note ends at 2: 40 + 2 =
    // 42. The length query has to cope with the shared layers too.
    EXPECT_EQ(program.song_length("s"), 42.0f);
}

TEST(CyclicSubtracks, LongChainsNeedNoDeepStack) {
    constexpr int depth = 100000;
    std::string text = "# Songs\n## s\n@layer l0\n# Layers\n";
    for (int i = 0; i < depth; ++i)
        text += "## l" + std::to_string(i) + "\nsubtrack l" + std::to_string(i + 1) + " 1\n";
    // The last layer places l0 again, which closes one loop through all 100001 layers, l0 to
    // l100000.
    text += "## l" + std::to_string(depth) + "\nkick 0 0 1\nsubtrack l0 0\n";
    const SongProgram program = program_of(text);
    EXPECT_EQ(program.cyclic_subtracks().size(), std::size_t(depth + 1));
    // The way back to l0 is cut: l0 is on the path from the second step on.
    EXPECT_EQ(program.song_length("s"), float(depth + 1));
}

TEST(UnresolvedJumps, MarkersAndTargets) {
    const SongProgram program = program_of(
        "# Songs\n"
        "## intro\n"
        "@marker 4 drop\n"
        "@jump-at drop verse\n"
        "@jump-at intro next\n"
        "@jump-at 8 nowhere\n"
        "@jump nowhere\n"
        "## verse\n"
        "@jump-at drop intro\n"
        "@jump intro 4 tempo ×1.5 if plays < 3\n");
    // Markers belong to their song: drop is set in intro, so verse cannot use it, and a song's own
    // name is no marker. The jump at 8 gives a position and needs none.
    EXPECT_THAT(program.unresolved_jump_markers(), ElementsAre("intro::intro", "verse::drop"));
    // Repeats are kept, and the order is not that of the lines: next is written before both jumps
    // to nowhere, yet comes second.
    EXPECT_THAT(program.unresolved_jump_targets(), ElementsAre("nowhere", "next", "nowhere"));
}

TEST(SongLength, ExplicitOrFromTheLayersContent) {
    // In riff the second line ends last, at 2 + 2 = 4, and short ends at 3 + 0.5 = 3.5. A missing
    // motif still counts up to its start at 30, while a missing layer placed at 50 counts for
    // nothing.
    const SongProgram program = program_of(
        "# Songs\n"
        "## fixed\n@length 6.5\n@layer long\n"
        "## content\n@layer short\n@layer ghost\n@layer long\n"
        "## empty\n@layer ghost\n"
        "## self\n@layer self\n"
        "# Layers\n"
        "## short\nkick 0 0 1\nkick 3 0 0.5\n"
        "## long\n"
        "kick 1 0 2\n"
        "motif riff 8 kick\n"
        "motif missing 30 kick\n"
        "subtrack short 10\n"
        "subtrack ghost 50\n"
        "## self\n"
        "kick 0 0 1\n"
        "subtrack self 2\n"
        "# Motifs\n"
        "## riff\n0 0 1\n2 0 2\n1 0 1\n");
    // The explicit length wins although the layer long runs to 30.
    EXPECT_EQ(program.song_length("fixed"), 6.5f);
    // long: max(3, 8 + 4, 30 + 0, 10 + 3.5) = 30.
    EXPECT_EQ(program.song_length("content"), 30.0f);
    // A known song without content has length 0, which stays distinct from the nullopt of an
    // unknown song below.
    EXPECT_EQ(program.song_length("empty"), 0.0f);
    // A layer that places itself is counted once more, then stopped: 2 + 1.
    EXPECT_EQ(program.song_length("self"), 3.0f);
    EXPECT_EQ(program.song_length("unknown"), std::nullopt);
}

TEST(ContentEnd, IgnoresNotANumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    track::multisong::TrackSections sections;
    song::note::Layer layer;
    song::note::Note note;
    note.start = nan;
    note.last_segment.duration = 1;
    layer.notes.push_back(note);
    // The layer holds its own copy of the NaN note, so the same object can be reused for a note
    // from 2 to 3.
    note.start = 2;
    layer.notes.push_back(note);
    song::note::SubtrackInstance placed;
    placed.name = "inner";
    placed.start = nan;
    layer.subtracks.push_back(placed);
    song::note::Layer inner;
    inner.notes.push_back(note);
    sections.layers.items.push_back({"inner", inner, std::nullopt});
    std::vector<std::string> path;
    // Both the NaN note and the NaN placement drop out, which leaves the end of the valid note: 2
    // + 1 = 3.
    EXPECT_EQ(track::layer_content_end_recursive(sections, layer, path), 3.0f);
    EXPECT_THAT(path, IsEmpty());

    // The path cuts placements of layers already on it.
    path = {"inner"};
    // The layer's copy still has the NaN start, so the list is replaced below. With inner on the
    // path the placement adds nothing; once the path is cleared it gives 10 + 3 = 13.
    placed.start = 10;
    layer.subtracks = {placed};
    EXPECT_EQ(track::layer_content_end_recursive(sections, layer, path), 3.0f);
    EXPECT_THAT(path, ElementsAre("inner"));
    path.clear();
    EXPECT_EQ(track::layer_content_end_recursive(sections, layer, path), 13.0f);

    track::multisong::Song song;
    const song::note::Layer* layers[] = {&layer};
    EXPECT_EQ(track::song_length(sections, song, layers), 13.0f);
    // NaN is filtered from content only: an explicit length is returned as it stands.
    song.length = nan;
    EXPECT_TRUE(std::isnan(track::song_length(sections, song, layers)));
}

}  // namespace
