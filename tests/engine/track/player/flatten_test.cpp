/*
 * Checks how a layer's motifs and sub-layers are expanded into one list of notes with absolute
 * starts, pitches, sounds and tunings. Layers come either from parsed document text or from a bank
 * filled by hand, pass through the local wrapper around flatten_into, and the result is compared
 * as reduced notes, as voicings or as an error message. The later tests cover the refusals: names
 * that cannot be found, cycles, and the bounds on placements, curve points and nesting. Voicings
 * point at tunings, so those checks compare addresses rather than contents.
 */
#include "engine/track/player/flatten.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

using player_test::load;
using player_test::MapBank;
using player_test::note;
using track::player::default_tuning;
using track::player::flatten_into;
using track::player::PlacedNote;
using track::player::PlayerError;

// The part of a placed note the tests compare. Equality is exact, floats included, which works
// because the starts, pitches and durations used here are whole numbers or halves. Tuning and root
// are left out and have a test of their own. The stream operator lets a failed match print notes
// readably.
struct Flat {
    std::string sound;
    float start;
    float pitch;
    float duration;
    bool operator==(const Flat&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Flat& f) {
        return os << f.sound << "@" << f.start << " p" << f.pitch << " d" << f.duration;
    }
};

// Keeps the order of the notes, so the ElementsAre checks built on it also fix the order in which
// flattening emits them.
std::vector<Flat> flat(const std::vector<PlacedNote>& notes) {
    std::vector<Flat> out;
    for (const PlacedNote& p : notes)
        out.push_back({p.note.sound, p.note.start, p.note.pitch, p.note.duration()});
    return out;
}

// Expands a layer as a top-level one: no offset, no transposition, no sound override, the default
// tuning and the layer's own root.
std::expected<std::vector<PlacedNote>, PlayerError> flatten(const track::player::SoundBank& bank,
                                                            const song::note::Layer& layer) {
    std::vector<PlacedNote> notes;
    std::vector<std::string> path;
    auto done =
        flatten_into(layer, 0, 0, std::nullopt, default_tuning(), layer.root, path, bank, notes);
    if (!done) return std::unexpected(done.error());
    // After a success, every name pushed on the way down must have been popped again. A failure
    // returns earlier, so the path it leaves is not checked.
    EXPECT_TRUE(path.empty());
    return notes;
}

// Offsets and transpositions add up through the levels. The organ note shows it: motif index 3
// starts at beat 3, its placement at 2 and the sub-layer at 8, giving 13, and pitch 3 plus 12
// gives 15. Trimming drops notes but does not move the rest, so index 3 keeps its beat. An
// override's pitch replaces the note's before the transposition: 7 plus 2 gives 9.
TEST(Flatten, MotifsAndSubtracksWithTrimsOverridesAndOffsets) {
    const auto doc = load(
        "# Songs\n## s\n@layer top\n"
        "# Layers\n"
        "## top\n"
        "lead 0 0 1\n"
        "motif m 4 bell transpose 2\n"
        "  note 1 pitch 7 duration 3\n"
        "  note 1 pitch 99\n"
        "  note 2 skip\n"
        "  trim 0 3\n"
        "subtrack sub 8 transpose 12\n"
        "  note 0 start 0.5\n"
        "subtrack sub 16 pluck\n"
        "## sub\n"
        "piano 0 0 1\n"
        "harp 1 2 1\n"
        "motif m 2 organ\n"
        "  trim 3 1\n"
        "# Motifs\n"
        "## m\n"
        "0 0 1\n"
        "1 1 1\n"
        "2 2 1\n"
        "3 3 1\n");
    auto notes = flatten(*doc.bank, doc.layer("top"));
    ASSERT_TRUE(notes) << notes.error().message();
    // The sub-layer's motif is its own: the placement's override touches only its notes, and its
    // notes keep the motif placement's sound.
    EXPECT_THAT(flat(*notes),
                testing::ElementsAre(Flat{"lead", 0, 0, 1},  //
                                     Flat{"bell", 4, 2, 1},  // motif index 0
                                     Flat{"bell", 5, 9, 3},  // first override wins
                                     Flat{"piano", 8.5f, 12, 1}, Flat{"harp", 9, 14, 1},
                                     Flat{"organ", 13, 15, 1},  // trimmed to index 3
                                     Flat{"pluck", 16, 0, 1},   // sound override
                                     Flat{"pluck", 17, 2, 1}, Flat{"organ", 21, 3, 1}));
}

TEST(Flatten, TuningAndRootInheritance) {
    MapBank bank;
    bank.tunings["five"] = song::Tuning::equal(5);
    song::note::Layer inner = song::note::Layer::make("inner");
    inner.root = 220;
    inner.tuning = "five";  // a placed layer's own tuning is not what its notes use
    inner.notes = {note("a", 0, 0, 1)};
    bank.layers["inner"] = inner;
    bank.motifs["m"] = {note("", 0, 0, 1)};

    song::note::Layer top = song::note::Layer::make("top");
    top.root = 330;
    // The same motif three times, differing only in tuning: none, a known one and one the bank
    // lacks. An unknown tuning is no error, unlike an unknown motif or layer.
    top.motifs = {{"m", 0, "x", 0, std::nullopt, {}, std::nullopt},
                  {"m", 0, "x", 0, "five", {}, std::nullopt},
                  {"m", 0, "x", 0, "missing", {}, std::nullopt}};
    top.subtracks = {{"inner", 0, std::nullopt, 0, std::nullopt, {}, std::nullopt},
                     {"inner", 0, std::nullopt, 0, "five", {}, std::nullopt}};
    auto notes = flatten(bank, top);
    ASSERT_TRUE(notes);
    // Stops here on a wrong count, since the loop below indexes the five expected entries by note.
    // Motifs come first, then sub-layers.
    ASSERT_EQ(notes->size(), 5u);
    const song::Tuning* five = bank.tuning("five");
    const struct {
        const song::Tuning* tuning;
        float root;
    } expected[] = {{&default_tuning(), 330},  // inherited pair
                    {five, 330},               // motif tuning with the current layer's root
                    {&default_tuning(), 330},  // unknown tuning: inherited
                    {&default_tuning(), 330},  // sub-layer without tuning: inherited
                    {five, 220}};              // sub-layer tuning with the placed layer's root
    for (std::size_t i = 0; i < notes->size(); ++i) {
        EXPECT_EQ((*notes)[i].voicing.tuning, expected[i].tuning) << i;
        EXPECT_EQ((*notes)[i].voicing.root, expected[i].root) << i;
    }
}

// In the last case top places a, a places b and b places a again. The message names the layer met
// a second time, not the one flattening started from.
TEST(Flatten, LookupFailuresAndCycles) {
    const struct {
        const char* layers;
        const char* message;
    } cases[] = {
        {"## top\nmotif nothing 0 lead\n", "unknown motif 'nothing'"},
        {"## top\nsubtrack nothing 0\n", "unknown layer 'nothing'"},
        {"## top\nsubtrack top 0\n", "cyclic subtrack 'top'"},
        {"## top\nsubtrack a 0\n## a\nsubtrack b 0\n## b\nsubtrack a 4\n", "cyclic subtrack 'a'"},
    };
    for (const auto& c : cases) {
        const auto doc = load(std::string("# Songs\n## s\n@layer top\n# Layers\n") + c.layers);
        auto notes = flatten(*doc.bank, doc.layer("top"));
        ASSERT_FALSE(notes) << c.layers;
        EXPECT_EQ(notes.error().message(), c.message);
    }
}

TEST(Flatten, ALayerThatExpandsWithoutEndFailsInsteadOfFillingMemory) {
    // Each layer places the one below it twice: 2^22 placements in all.
    MapBank bank;
    // Each layer refers to the one below by name, and names are looked up only while flattening.
    // All names differ and the chain is 22 deep, so neither the cycle check nor the depth bound
    // can be what refuses it.
    for (int k = 1; k <= 22; ++k) {
        song::note::Layer layer = song::note::Layer::make(fmt::format("l{}", k));
        for (int copy = 0; copy < 2; ++copy)
            layer.subtracks.push_back(
                {fmt::format("l{}", k - 1), 0, std::nullopt, 0, std::nullopt, {}, std::nullopt});
        bank.layers[layer.name] = layer;
    }
    // The bottom layer has no notes, so the expansion yields none at all. The bound is reached
    // only because placements count as well as notes.
    bank.layers["l0"] = song::note::Layer::make("l0");
    auto notes = flatten(bank, bank.layers["l22"]);
    ASSERT_FALSE(notes);
    EXPECT_EQ(notes.error().message(),
              "layer 'l22' would place more than 2000000 notes and placements");
}

TEST(Flatten, CurvePointsOfPlacedNotesAreBoundedPerLayer) {
    // A curve of `points` points with a linear shape on each.
    const auto curve = [](std::size_t points) {
        // Positions rise evenly from 0 and stay below 1, while the values alternate between 0 and
        // 1.
        std::vector<song::WavePoint> out;
        for (std::size_t i = 0; i < points; ++i)
            out.push_back({static_cast<float>(i) / static_cast<float>(points),
                           static_cast<float>(i % 2), false, false});
        return out;
    };
    // The motif's one note has a volume curve of 1000 points repeated 1000 times: a million
    // points. A motif override may give it a pitch curve, which its pitch repeat multiplies too.
    const struct {
        // Points are counted after repeats and summed over the whole layer. Nine placements make
        // 9,000,000 and fail. A single one with 100 override points makes about 1,000,000 for
        // pitch plus 1,000,000 for volume and fits, while 1000 override points make 10,000,000 for
        // pitch alone.
        int placements;
        std::uint32_t pitch_repeat;
        std::size_t override_points;  // 0: no override
        bool fits;
    } cases[] = {
        {8, 1, 0, true},  // 8,000,000: the bound itself
        {9, 1, 0, false},
        {1, 10000, 100, true},  // about 100 x 10,000 pitch points besides
        {1, 10000, 1000, false},
    };
    for (const auto& c : cases) {
        song::note::Note voiced = note("lead", 0, 0, 1);
        voiced.volume_curve = curve(1000);
        voiced.volume_repeat = 1000;
        voiced.pitch_repeat = c.pitch_repeat;
        MapBank bank;
        bank.motifs["m"] = {voiced};
        song::note::Layer top = song::note::Layer::make("top");
        for (int k = 0; k < c.placements; ++k) {
            song::note::MotifInstance placed;
            placed.name = "m";
            placed.start = static_cast<float>(k);
            placed.sound = "lead";
            if (c.override_points > 0) {
                song::note::NoteOverride change;
                change.pitch_curve = curve(c.override_points);
                placed.overrides.push_back(change);
            }
            top.motifs.push_back(placed);
        }
        auto notes = flatten(bank, top);
        if (c.fits) {
            ASSERT_TRUE(notes) << notes.error().message();
            // One note per placement, so the cases stay far from the bound on notes and only curve
            // points can refuse them.
            EXPECT_EQ(notes->size(), static_cast<std::size_t>(c.placements));
        } else {
            ASSERT_FALSE(notes) << c.placements << " " << c.override_points;
            EXPECT_EQ(notes.error().message(),
                      "layer 'top' would place more than 8000000 curve points");
        }
    }
}

// Run once at the bound and once a single level beyond it, so an off-by-one in either direction
// fails.
TEST(Flatten, SubLayersNestToTheDepthBoundAndNoDeeper) {
    // top places c1, c1 places c2, ..., the last places a layer with one note.
    for (const std::size_t levels :
         {track::player::max_subtrack_depth, track::player::max_subtrack_depth + 1}) {
        MapBank bank;
        const auto name = [](std::size_t k) { return fmt::format("c{}", k); };
        for (std::size_t k = 0; k < levels; ++k) {
            song::note::Layer layer = song::note::Layer::make(name(k));
            // Each level starts one beat into its parent, so the last note's start counts the
            // levels passed: 256 placements put it at beat 256.
            layer.subtracks.push_back(
                {name(k + 1), 1, std::nullopt, 0, std::nullopt, {}, std::nullopt});
            bank.layers[layer.name] = layer;
        }
        song::note::Layer last = song::note::Layer::make(name(levels));
        last.notes.push_back(note("lead", 0, 0, 1));
        bank.layers[last.name] = last;

        auto notes = flatten(bank, bank.layers["c0"]);
        if (levels == track::player::max_subtrack_depth) {
            ASSERT_TRUE(notes) << notes.error().message();
            EXPECT_THAT(flat(*notes), testing::ElementsAre(Flat{"lead", 256, 0, 1}));
        } else {
            ASSERT_FALSE(notes);
            EXPECT_EQ(notes.error().message(), "layer 'c0' nests sub-layers more than 256 deep");
        }
    }
}

}  // namespace
