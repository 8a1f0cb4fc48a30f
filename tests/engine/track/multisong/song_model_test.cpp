/*
 * Pins down the plain value types of the multisong model, with no parser involved. It covers what
 * a default-built song, jump and reverb preset hold, the two-way mapping between comparisons and
 * their symbols, the renaming of references inside a song, and equality. Most values are built by
 * brace initialisation, so the tests also depend on the order of the members in those structs.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/track/multisong/model/motif.hpp"
#include "engine/track/multisong/model/reverb.hpp"
#include "engine/track/multisong/model/snapshot.hpp"
#include "engine/track/multisong/model/song.hpp"
#include "engine/track/multisong/model/subtitle.hpp"
#include "engine/track/multisong/model/wave.hpp"

namespace {

using namespace track::multisong;

TEST(SongModel, Defaults) {
    const Song s;
    EXPECT_EQ(s.tempo, 120.0f);
    EXPECT_EQ(s.end_ratio, 1.0f);
    EXPECT_EQ(s.beats_per_bar, 4u);
    EXPECT_EQ(s.beat_unit, 4u);
    EXPECT_FALSE(s.tempo_binding || s.length || s.seed);
    EXPECT_TRUE(s.layers.empty() && s.jumps.empty() && s.jump_ats.empty() && s.markers.empty());

    const Jump j;
    EXPECT_EQ(j.skip, 0.0f);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(j.tempo));
    EXPECT_FALSE(j.via || j.condition);

    EXPECT_EQ(ReverbPreset{}, (ReverbPreset{0.5f, 0.7f, 0.4f, 0.01f}));
}

TEST(SongModel, ComparisonsInTheirFixedOrder) {
    const char* symbols[] = {"<", "<=", ">", ">=", "==", "!="};
    // The cast ties the numeric values 0 to 5 of the enum to the order of the table: value 2 must
    // be ">". Inserting or reordering enumerators fails here even if both conversions still agree
    // with each other.
    for (int i = 0; i < 6; ++i) {
        const auto c = static_cast<Comparison>(i);
        EXPECT_EQ(comparison_symbol(c), symbols[i]);
        EXPECT_EQ(comparison_from_symbol(symbols[i]), c);
    }
    for (const char* other : {"=", "<>", "=<", "", "lt"})
        EXPECT_FALSE(comparison_from_symbol(other)) << other;
}

TEST(SongModel, RenameReferencesOfASong) {
    Song s;
    s.layers = {"drums", "bass"};
    Jump to_verse;
    to_verse.target = "verse";
    to_verse.via = JumpTransition{"fill", "drums"};
    to_verse.condition = Condition{ParamSource{"drums"}, Comparison::Less, 3};
    s.jumps = {to_verse};
    Jump to_chorus;
    to_chorus.target = "chorus";
    s.jump_ats = {JumpAt{std::string("drums"), to_chorus}};
    s.markers = {{"drums", 4}};
    s.params = {{"drums", 1}};

    // The map goes from old name to new name. "bass" is not in it and has to come through
    // unchanged.
    s.rename_references(
        {{"drums", "x::drums"}, {"verse", "x::verse"}, {"fill", "x::fill"}, {"chorus", "c2"}});

    EXPECT_EQ(s.layers, (std::vector<std::string>{"x::drums", "bass"}));
    EXPECT_EQ(s.jumps[0].target, "x::verse");
    EXPECT_EQ(s.jumps[0].via, (JumpTransition{"x::fill", "x::drums"}));
    EXPECT_EQ(s.jump_ats[0].jump.target, "c2");
    // Markers, parameters and conditions name nothing of the document.
    EXPECT_EQ(s.jump_ats[0].at, JumpPoint{std::string("drums")});
    EXPECT_EQ(s.jumps[0].condition->source, ConditionSource{ParamSource{"drums"}});
    EXPECT_EQ(s.markers[0].name, "drums");
    EXPECT_EQ(s.params.begin()->first, "drums");
}

TEST(SongModel, EqualityComparesEveryField) {
    Song a;
    Song b;
    EXPECT_EQ(a, b);
    b.jump_ats = {JumpAt{4.0f, Jump{"x", 0, TempoCarry{1.5f}, {}, {}}}};
    EXPECT_NE(a, b);
    // Both jumps now hold 1.5, but one as TempoSet and the other as TempoCarry, so equality has to
    // look at the alternative held and not just at the number.
    a.jump_ats = {JumpAt{4.0f, Jump{"x", 0, TempoSet{1.5f}, {}, {}}}};
    EXPECT_NE(a, b);
    a.jump_ats[0].jump.tempo = TempoCarry{1.5f};
    EXPECT_EQ(a, b);

    // "b" is given first, yet iteration starts at "a": the values are ordered by key, not as
    // written.
    Snapshot s1{{{"b", 1}, {"a", 2}}};
    EXPECT_EQ(s1.values.begin()->first, "a");
    EXPECT_NE((SubtitleTrack{{{"hi", 0}}}), (SubtitleTrack{{{"hi", 1}}}));
    EXPECT_NE((Wave{{{0, 0}}}), (Wave{{{0, 0, true, true}}}));
    EXPECT_EQ(Motif{}, Motif{});
}

}  // namespace
