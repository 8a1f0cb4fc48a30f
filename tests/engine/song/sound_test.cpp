/*
 * Checks the plain data of a sound: its defaults, when a sample zone counts as covering
 * everything, what a rename touches, the order of voice parameter names and the built-in
 * instruments. Most cases compare against values written out by hand.
 */
#include "engine/song/sound.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/song/instrument.hpp"

namespace {

using namespace song::sound;

TEST(Sound, DefaultsOfAnEmptyBlock) {
    const Sound s;
    EXPECT_TRUE(s.harmonics.empty());
    EXPECT_EQ(s.sustain, 1.0f);
    EXPECT_EQ(s.volume, 1.0f);
    for (const CurvedTime& t : {s.attack, s.decay, s.release, s.filter_env_time})
        EXPECT_EQ(t, (CurvedTime{0.0f, true, true}));
    EXPECT_EQ(s.vibrato, (Modulation{"", 0, 0}));
    EXPECT_FALSE(s.is_voice() || s.is_sampler());
}

TEST(Sound, SampleZoneCoversAllOnlyWithoutARange) {
    EXPECT_TRUE(SampleZone{"kick.wav"}.covers_all());
    EXPECT_FALSE((SampleZone{"kick.wav", 0, 12}).covers_all());
    // One open end is not enough: a zone with a finite bound on either side still counts as having
    // a range.
    EXPECT_FALSE((SampleZone{"kick.wav", -INFINITY, 12}).covers_all());
    EXPECT_FALSE((SampleZone{"kick.wav", 0, INFINITY}).covers_all());
}

TEST(Sound, RenameReferencesTouchesOnlyHarmonicWaves) {
    Sound s;
    // The same name sits in a harmonic, the vibrato, a sample path and the voice, so the checks
    // below show that only the harmonic follows the map.
    s.harmonics = {{"mywave", 2, 0.7f}, {"sine", 1, 1}};
    s.vibrato.wave = "mywave";
    s.samples = {{"mywave"}};
    s.voice = "mywave";
    s.rename_references({{"mywave", "lib::mywave"}});
    EXPECT_EQ(s.harmonics[0].wave, "lib::mywave");
    EXPECT_EQ(s.harmonics[1].wave, "sine");
    EXPECT_EQ(s.vibrato.wave, "mywave");
    EXPECT_EQ(s.samples[0].path, "mywave");
    EXPECT_EQ(s.voice, "mywave");
}

TEST(Sound, VoiceParameterNamesInOrder) {
    const char* names[] = {"formant-shift", "tilt", "breathiness", "vibrato"};
    // The cast ties the names to the enum's numeric values 0 to 3, so reordering the enumerators
    // breaks this.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(voice_param_name(static_cast<VoiceParam>(i)), names[i]);
}

TEST(Sound, DefaultInstruments) {
    for (const char* name : {"sine", "saw", "hill", "triangle", "hard_square", "soft_square"}) {
        const auto s = song::default_instrument(name);
        ASSERT_TRUE(s) << name;
        Sound expected;
        // The instrument's name is also the wave of its single harmonic.
        expected.harmonics = {{name, 1, 1, 0}};
        expected.attack = {0.004f, false, false};
        expected.decay = {0.04f, true, true};
        expected.volume = 0.4f;
        EXPECT_EQ(*s, expected) << name;
    }
    // Names must match in full: "hard_square" and "soft_square" exist, yet "square" yields
    // nothing.
    EXPECT_FALSE(song::default_instrument("square"));
    EXPECT_FALSE(song::default_instrument("piano"));
}

}  // namespace
