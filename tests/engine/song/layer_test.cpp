/*
 * Checks the parts of a layer that other code relies on: the values a fresh one starts with, how a
 * rename reaches the names held inside it, which indices a trim range holds, and the keywords and
 * default arguments of effects. Two small builders fill motif and subtrack instances, so the
 * rename test can compare whole objects instead of single fields. Each test builds its own data,
 * so their order does not matter.
 */
#include "engine/song/layer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "engine/song/sound.hpp"

namespace {

using namespace song::note;

MotifInstance motif(std::string name, std::string sound, std::string tuning) {
    MotifInstance m;
    m.name = std::move(name);
    m.sound = std::move(sound);
    m.tuning = std::move(tuning);
    return m;
}

// Left-out names stay empty optionals, so comparing against subtrack("kept") also shows that a
// rename does not fill in a sound or tuning that was absent.
SubtrackInstance subtrack(std::string name, std::optional<std::string> sound = {},
                          std::optional<std::string> tuning = {}) {
    SubtrackInstance s;
    s.name = std::move(name);
    s.sound = std::move(sound);
    s.tuning = std::move(tuning);
    return s;
}

TEST(Layer, MakeNamesADefaultLayer) {
    const Layer layer = Layer::make("drums");
    EXPECT_EQ(layer.name, "drums");
    Layer expected;
    expected.name = "drums";
    EXPECT_EQ(layer, expected);
    EXPECT_EQ(layer.volume, 1.0f);
    EXPECT_EQ(layer.pan, 0.0f);
    EXPECT_EQ(layer.root, 440.0f);
    EXPECT_EQ(layer.loop_skip, 0.0f);
    EXPECT_FALSE(layer.loop_length || layer.tuning || layer.volume_binding);
    EXPECT_FALSE(layer.mute || layer.solo);
}

TEST(Layer, RenameReferencesReachesEveryName) {
    Layer layer = Layer::make("a");
    layer.tuning = "t";
    Note note;
    note.sound = "s";
    Note other;
    // Missing from the rename map below, so it must come out unchanged.
    other.sound = "kept";
    layer.notes = {note, other};
    layer.motifs = {motif("m", "s", "t")};
    layer.subtracks = {subtrack("a", "s", "t"), subtrack("kept")};
    layer.effects = {effect::PresetReverb{"hall"}, effect::LowpassParam{"hall", 1, 2},
                     effect::Reverb{}};

    // Each name is looked up once: "a" becomes "b" and stays "b".
    layer.rename_references(
        {{"a", "b"}, {"b", "c"}, {"s", "x::s"}, {"t", "x::t"}, {"m", "x::m"}, {"hall", "x::hall"}});

    EXPECT_EQ(layer.name, "b");
    EXPECT_EQ(layer.tuning, "x::t");
    EXPECT_EQ(layer.notes[0].sound, "x::s");
    EXPECT_EQ(layer.notes[1].sound, "kept");
    EXPECT_EQ(layer.motifs[0], motif("x::m", "x::s", "x::t"));
    // The subtrack shares the old layer name "a" and follows it to "b" through the same map.
    EXPECT_EQ(layer.subtracks[0], subtrack("b", "x::s", "x::t"));
    EXPECT_EQ(layer.subtracks[1], subtrack("kept"));
    EXPECT_EQ(layer.effects[0], Effect{effect::PresetReverb{"x::hall"}});
    // A parameter name is not an item name.
    EXPECT_EQ(layer.effects[1], Effect{(effect::LowpassParam{"hall", 1, 2})});
    EXPECT_EQ(layer.effects[2], Effect{effect::Reverb{}});
}

TEST(Layer, TrimKeepsItsRange) {
    // Start 2 and count 3 hold the indices 2, 3 and 4; index 5 is the first one past the end.
    const Trim trim{2, 3};
    for (std::size_t i : {0u, 1u, 5u, 6u}) EXPECT_FALSE(trim.contains(i)) << i;
    for (std::size_t i : {2u, 3u, 4u}) EXPECT_TRUE(trim.contains(i)) << i;
    const Trim to_the_end{1, SIZE_MAX};  // from + count would overflow
    // Index SIZE_MAX lies SIZE_MAX - 1 past the start, still below the count, while 1 + SIZE_MAX
    // would wrap to 0 and leave nothing inside.
    EXPECT_TRUE(to_the_end.contains(SIZE_MAX));
    EXPECT_FALSE(to_the_end.contains(0));
    // A count of 0 holds nothing, not even its own start.
    EXPECT_FALSE((Trim{4, 0}).contains(4));
}

TEST(Effect, KeywordsAndDefaults) {
    EXPECT_EQ(effect_keyword(effect::LowpassParam{}), "lowpass param");
    EXPECT_EQ(effect_keyword(effect::DelaySync{}), "delay_sync");
    EXPECT_EQ(effect_keyword(effect::PresetReverb{"hall"}), "reverb");
    EXPECT_EQ((effect::Compressor{0.5f, 4}), (effect::Compressor{0.5f, 4, 0.005f, 0.1f}));
    EXPECT_EQ((effect::Eq{3, -2}), (effect::Eq{3, -2, 300, 3000}));
    EXPECT_EQ((effect::Reverb{1, 0.5f, 0.3f}).predelay, 0.01f);
}

}  // namespace
