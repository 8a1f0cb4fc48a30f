/*
 * Pins down the text that the sound and effect writers give, and checks that the readers take that
 * text back to an equal value. Some tests compare a hand-built value with its exact text. Others
 * start from text, parse it, write it, and parse again. Sound text passes through split_lines on
 * its way back, because parse_sound takes lines while format_sound returns one string with a line
 * feed after each line. Effects are single strings without a line feed and go straight to
 * parse_effect.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/song/instrument.hpp"
#include "engine/track/format/effects.hpp"
#include "engine/track/format/sounds.hpp"
#include "engine/track/serialize/effects.hpp"
#include "engine/track/serialize/sounds.hpp"
#include "library_sounds.hpp"
#include "tests/engine/track/serialize/text_lines.hpp"

namespace {

using song::sound::CurvedTime;
using song::sound::Harmonic;
using song::sound::Modulation;
using song::sound::SampleZone;
using song::sound::Sound;
using song::sound::VoiceOverride;
using song::sound::VoiceParam;
using track::serialize::format_effect;
using track::serialize::format_sound;
namespace fx = song::note::effect;

using serialize_test::split_lines;

// Puts a line feed after each line, the last one included, which is the shape format_sound
// returns. No lines give an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Uses EXPECT because the ASSERT macros return without a value and so don't compile in a function
// that returns a Sound. After a parse error the failure is already recorded, and the caller goes
// on with a default Sound.
Sound parse_ok(const std::vector<std::string>& lines) {
    const auto sound = track::format::parse_sound(lines);
    EXPECT_TRUE(sound.has_value()) << (sound ? "" : sound.error().message());
    return sound ? *sound : Sound{};
}

// A duty of 0 is the value that gets no "duty" part in the text.
Harmonic harmonic(std::string wave, float multiplier, float weight, float duty = 0) {
    Harmonic h;
    h.wave = std::move(wave);
    h.multiplier = multiplier;
    h.weight = weight;
    h.duty = duty;
    return h;
}

TEST(SoundWriter, DefaultsAreLeftOut) {
    Sound sound;
    sound.harmonics = {harmonic("sine", 1, 1)};
    EXPECT_EQ(format_sound(sound), "sine 1\n");
    EXPECT_EQ(format_sound(Sound{}), "");
    // Within one unit of precision of 1 counts as 1.
    sound.volume = 1.0000001f;
    // This literal and the one above are the nearest floats on each side of 1: 1 - 2^-24 here, 1 +
    // 2^-23 for the volume. An exact comparison with 1 in the writer would print both.
    sound.sustain = 0.99999994f;
    sound.harmonics[0].multiplier = 1.0000001f;
    EXPECT_EQ(format_sound(sound), "sine 1\n");
}

// Sets each part to a value that must be written, so the expected text fixes both the spelling and
// the line order. A change in the order of the writer's output fails here even if the text still
// parses.
TEST(SoundWriter, EveryFieldInItsOrder) {
    Sound sound;
    sound.harmonics = {harmonic("saw", 1, 0.5f, 0.25f), harmonic("sine", 2, 0.25f)};
    // The second zone keeps its default bounds, so only the quoted empty name is written, with no
    // range behind it.
    sound.samples = {SampleZone{"my kick.wav", 0, 12}, SampleZone{}};
    sound.voice = "alto";
    // The overrides and the ensemble have no lines of their own; they follow the preset name on
    // the one @voice line.
    sound.voice_params = {VoiceOverride{VoiceParam::Tilt, 0.5f},
                          VoiceOverride{VoiceParam::FormantShift, -1}};
    sound.ensemble = 3;
    sound.arpeggio = {0, 4, 7.5f};
    sound.arpeggio_rate = 12;
    sound.distortion = 1.5f;
    sound.detune = -0.02f;
    sound.vol_jitter = 0.1f;
    sound.steps = 8;
    // The two flags choose the shape word: false, false gives linear; false, true gives ease-out;
    // true, false gives ease-in. Both true gives no word, as in the filter time below, which is
    // written as a bare 0.3.
    sound.attack = CurvedTime{0.01f, false, false};
    sound.decay = CurvedTime{0.3f, false, true};
    sound.release = CurvedTime{2, true, false};
    sound.sustain = 0.6f;
    sound.noise = 0.2f;
    // An empty wave name writes nothing, while the tremolo's name follows its two numbers.
    sound.vibrato = Modulation{"", 5, 0.2f};
    sound.tremolo = Modulation{"soft_square", 3, 0.5f};
    sound.slide_amount = -12;
    sound.slide_time = 0.1f;
    sound.filter_cutoff = 800;
    sound.filter_env_amount = 1200;
    sound.filter_env_time = CurvedTime{0.3f, true, true};
    sound.duty_sweep = 0.1f;
    sound.volume = 0.4f;
    EXPECT_EQ(format_sound(sound),
              "saw 0.5 duty 0.25\n"
              "sine@2 0.25\n"
              "@sample \"my kick.wav\" @ 0..12\n"
              "@sample \"\"\n"
              "@voice alto tilt 0.5 formant-shift -1 ensemble 3\n"
              "@arpeggio 0 4 7.5 rate 12\n"
              "@distortion 1.5\n"
              "@detune -0.02\n"
              "@vol-jitter 0.1\n"
              "@steps 8\n"
              "@attack 0.01 linear\n"
              "@decay 0.3 ease-out\n"
              "@release 2 ease-in\n"
              "@sustain 0.6\n"
              "@noise 0.2\n"
              "@vibrato 5 0.2\n"
              "@tremolo 3 0.5 soft_square\n"
              "@slide -12 0.1\n"
              "@filter 800 1200 0.3\n"
              "@duty_sweep 0.1\n"
              "@volume 0.4\n");
    // Matching the expected text alone would not show that the reader understands it, so the whole
    // sound is compared after reading back.
    EXPECT_EQ(track::format::parse_sound(split_lines(format_sound(sound))), sound);
}

// Covers values that are set but have no effect without a partner. There is no read-back check:
// the slide amount 7, for one, is missing from the text, so the parsed sound could not equal this
// one.
TEST(SoundWriter, PartsThatOnlyCountTogether) {
    Sound sound;
    sound.ensemble = 1;  // a solo voice writes no ensemble
    sound.voice = "bass";
    sound.filter_cutoff = 500;  // no envelope amount: the time is not written
    sound.filter_env_time = CurvedTime{0.5f, false, false};
    sound.slide_amount = 7;                   // no slide time: no slide
    sound.vibrato = Modulation{"saw", 5, 0};  // no depth: no vibrato
    // With one finite bound the range is written in full, and the open end is spelled -inf.
    sound.samples = {SampleZone{"lo.wav", -std::numeric_limits<float>::infinity(), 5}};
    EXPECT_EQ(format_sound(sound), "@sample \"lo.wav\" @ -inf..5\n@voice bass\n@filter 500\n");
    sound.filter_env_amount = -300;
    // An amount with a time of 0 writes the amount alone, so the line has two numbers instead of
    // three.
    sound.filter_env_time = CurvedTime{0, false, false};
    EXPECT_EQ(format_sound(sound), "@sample \"lo.wav\" @ -inf..5\n@voice bass\n@filter 500 -300\n");
}

// Unlike format_sound, these helpers return a single line without a line feed, and they put the @
// before the given name.
TEST(SoundWriter, EnvelopeAndModulationLines) {
    EXPECT_EQ(track::serialize::format_envelope("decay", CurvedTime{0.25f, false, true}),
              "@decay 0.25 ease-out");
    EXPECT_EQ(track::serialize::format_envelope("attack", CurvedTime{2, true, true}), "@attack 2");
    EXPECT_EQ(track::serialize::format_modulation("vibrato", Modulation{"", 4.5f, 0.18f}),
              "@vibrato 4.5 0.18");
    // The name "sine" is dropped just like an empty one, whereas "triangle" below is kept.
    EXPECT_EQ(track::serialize::format_modulation("vibrato", Modulation{"sine", 4, 1}),
              "@vibrato 4 1");
    EXPECT_EQ(track::serialize::format_modulation("tremolo", Modulation{"triangle", 3, 1}),
              "@tremolo 3 1 triangle");
}

// Wave names that the plain harmonic spelling would read back as another wave keep their
// identity through a spelling that reads back the same.
TEST(SoundWriter, HarmonicNamesReadBackAsTheSameWave) {
    struct Case {
        Harmonic harmonic;
        const char* line;
    };
    // Three spellings appear. A name such as sub gets its multiplier written out even when it is
    // 1, giving "sub@1". Names such as square, tri and wave go behind the word "wave", with the
    // multiplier on that word: tri at 2 is "wave@2 tri 1". The name my@wave needs the same form,
    // since its own @ would otherwise look like the start of a multiplier.
    const Case cases[] = {
        {harmonic("triangle", 0.5f, 0.5f), "triangle@0.5 0.5"},
        {harmonic("sub", 1, 0.5f), "sub@1 0.5"},
        {harmonic("sub", 3, 0.5f), "sub@3 0.5"},
        {harmonic("fifth", 1, 0.3f, 0.5f), "fifth@1 0.3 duty 0.5"},
        {harmonic("octave", 1, 0.2f), "octave@1 0.2"},
        {harmonic("square", 1, 1), "wave square 1"},
        {harmonic("tri", 2, 1), "wave@2 tri 1"},
        {harmonic("wave", 1, 0.7f), "wave wave 0.7"},
        {harmonic("my@wave", 1, 0.7f), "wave my@wave 0.7"},
        {harmonic("mywave", 2, 0.7f), "mywave@2 0.7"},
    };
    for (const Case& c : cases) {
        Sound sound;
        sound.harmonics = {c.harmonic};
        const std::string text = format_sound(sound);
        EXPECT_EQ(text, std::string(c.line) + "\n");
        // The second check matters as much as the first: a line can match the table and still
        // parse to another wave or multiplier.
        EXPECT_EQ(parse_ok(split_lines(text)), sound) << c.line;
    }
}

TEST(SoundWriter, LibrarySoundsWriteBackTheirOwnLines) {
    // An empty or shortened table would let the loop pass while checking little. The count has to
    // change whenever a library sound is added or removed.
    ASSERT_EQ(test_data::library_sounds().size(), 41u);
    for (const auto& [name, lines] : test_data::library_sounds()) {
        const Sound sound = parse_ok(lines);
        const std::string text = format_sound(sound);
        // Compares with the source lines exactly, so library sounds must be kept in the writer's
        // own spelling and order; an equivalent but different spelling fails.
        EXPECT_EQ(text, joined(lines)) << name;
        EXPECT_EQ(parse_ok(split_lines(text)), sound) << name;
    }
}

TEST(SoundWriter, RoundTrips) {
    // These bodies may be spelled in ways the writer does not use, such as "@0..12" where it puts
    // a space after the @, or two @voice lines. Hence the test compares parsed sounds, not the
    // input lines with the output. The last body tries very large and very small numbers.
    const std::vector<std::vector<std::string>> bodies = {
        {},
        {"sub 0.5", "tri 1", "fifth 0.3", "octave 0.2", "square@3 1", "wave@2 mywave 0.7"},
        {"saw 1 duty 0.5", "@steps 16", "@duty_sweep -0.25", "@detune 0.01", "@vol-jitter 0.1"},
        {"@sample \"a  b.wav\" @0..12", "@sample \"c.wav\" @ -1e30..1e30", "@sample \"d.wav\""},
        {"@voice tenor vibrato 0.5 breathiness 0.1", "@voice tenor tilt -1 ensemble 4"},
        {"sine 1", "@arpeggio 0 3 7 12 rate 16", "@vibrato 5 0.1 tri", "@tremolo 2 0.3 hill"},
        {"sine 1", "@filter 1200 -400 0.25 ease-in", "@slide -7 0.2", "@release 0.3 linear"},
        {"sine 1e20", "@volume 3e-7", "@noise 123456789", "@sustain 0"},
    };
    for (const auto& lines : bodies) {
        const Sound sound = parse_ok(lines);
        const std::string text = format_sound(sound);
        const Sound again = parse_ok(split_lines(text));
        EXPECT_EQ(again, sound) << text;
        // Writing must settle after one pass: the text made from the re-read sound is the same
        // text again.
        EXPECT_EQ(format_sound(again), text);
    }
}

TEST(EffectWriter, EachVariant) {
    struct Case {
        song::note::Effect effect;
        const char* text;
    };
    // Both reverb kinds start with the same word. What follows tells them apart: numbers make a
    // Reverb, a name makes a PresetReverb.
    const Case cases[] = {
        {fx::Lowpass{800}, "lowpass 800"},
        {fx::Highpass{120.5f}, "highpass 120.5"},
        {fx::LowpassParam{"cut", 200, 4000}, "lowpass param cut 200 4000"},
        {fx::HighpassParam{"p", -1, 2.5f}, "highpass param p -1 2.5"},
        {fx::Echo{0.25f, 0.4f, 0.3f}, "echo 0.25 0.4 0.3"},
        {fx::Tremolo{5, 0.5f}, "tremolo 5 0.5"},
        {fx::Bitcrusher{8}, "bitcrusher 8"},
        {fx::Compressor{0.5f, 4, 0.005f, 0.1f}, "compressor 0.5 4 0.005 0.1"},
        {fx::Eq{3, -2, 300, 3000}, "eq 3 -2 300 3000"},
        {fx::DelaySync{0.75f, 0.3f, 0.2f}, "delay_sync 0.75 0.3 0.2"},
        {fx::Reverb{1, 0.5f, 0.3f, 0.01f}, "reverb 1 0.5 0.3 0.01"},
        {fx::PresetReverb{"hall"}, "reverb hall"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_effect(c.effect), c.text);
        const auto parsed = track::format::parse_effect(c.text, 1);
        // Stops the test before the result is dereferenced, which is only valid when parsing
        // succeeded.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.effect) << c.text;
    }
}

TEST(EffectWriter, ParsedEffectsRoundTrip) {
    // Several inputs have fewer numbers than the full form, such as a compressor with two of its
    // four. Only stability is required: the written form must parse to the same effect and then
    // write itself again.
    for (const char* text :
         {"bitcrusher 2.9", "compressor 0.5 4", "eq 3 -2 0.5", "reverb 2 0.5 0.3",
          "reverb hall 0.5", "delay_sync -1 0 0", "echo 1e-3 0.5 inf"}) {
        const auto effect = track::format::parse_effect(text, 1);
        ASSERT_TRUE(effect.has_value()) << text;
        const std::string written = format_effect(*effect);
        const auto again = track::format::parse_effect(written, 1);
        ASSERT_TRUE(again.has_value()) << written;
        EXPECT_EQ(*again, *effect) << written;
        EXPECT_EQ(format_effect(*again), written);
    }
}

}  // namespace
