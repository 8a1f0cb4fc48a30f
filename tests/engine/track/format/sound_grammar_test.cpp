/*
 * Checks how the lines of a sound block become a Sound: plain lines add harmonics, and lines
 * starting with '@' set the other fields. Most tests go through parse_ok, which yields the parsed
 * value, or parse_message, which yields the error text, and compare the outcome with values built
 * by hand. Others check which line numbers an error carries when the block sits deeper in a file,
 * how imported names are rewritten, and what extreme input does. The tests share only constants
 * and helper functions, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/track/format/sounds.hpp"
#include "engine/track/multisong/sound_section.hpp"
#include "sectioned/section_list.hpp"

namespace {

using song::sound::CurvedTime;
using song::sound::Harmonic;
using song::sound::Modulation;
using song::sound::SampleZone;
using song::sound::Sound;
using song::sound::VoiceOverride;
using song::sound::VoiceParam;
using track::format::parse_sound;

constexpr float inf = std::numeric_limits<float>::infinity();

// Uses EXPECT and not ASSERT because a gtest ASSERT returns without a value and so cannot be used
// in a function that returns a Sound. After a failure the caller goes on with a default Sound, so
// a test that indexes into a list must check its size first or rely on the parse.
Sound parse_ok(const std::vector<std::string>& lines) {
    const auto sound = parse_sound(lines);
    EXPECT_TRUE(sound.has_value()) << (sound ? "" : sound.error().message());
    return sound ? *sound : Sound{};
}

// Returns "(parsed)" on success, so a line that is accepted by mistake shows up as a readable
// mismatch, and a test can also ask for success by comparing with that text.
std::string parse_message(const std::vector<std::string>& lines) {
    const auto sound = parse_sound(lines);
    return sound ? std::string("(parsed)") : sound.error().message();
}

// A duty of 0 is also the value of a harmonic that names none, so "sine 1" and "sine 1 duty 0"
// give equal results.
Harmonic harmonic(std::string wave, float multiplier, float weight, float duty = 0) {
    Harmonic h;
    h.wave = std::move(wave);
    h.multiplier = multiplier;
    h.weight = weight;
    h.duty = duty;
    return h;
}

// The two flags encode the four curve words: linear is neither, ease-in the first, ease-out the
// second, and ease both.
CurvedTime curved(float time, bool ease_in, bool ease_out) {
    CurvedTime t;
    t.time = time;
    t.ease_in = ease_in;
    t.ease_out = ease_out;
    return t;
}

TEST(SoundGrammar, EmptyBlockHasTheDefaults) {
    const Sound sound = parse_ok({"", "   "});
    // Compares with a default Sound first, then pins the defaults that are not zero. Without those
    // explicit checks, a changed default would alter both sides of the comparison and pass unseen.
    EXPECT_EQ(sound, Sound{});
    EXPECT_TRUE(sound.harmonics.empty());
    EXPECT_EQ(sound.sustain, 1.0f);
    EXPECT_EQ(sound.volume, 1.0f);
}

TEST(SoundGrammar, HarmonicLines) {
    struct Case {
        const char* line;
        Harmonic harmonic;
    };
    // The short names sub, fifth and octave stand for a wave and a multiplier together, so "fifth
    // 0.3" is a sine at 1.5. An explicit multiplier switches that off: "fifth@1" keeps fifth as
    // the wave name. By contrast tri and square are translated with or without a multiplier. The
    // "wave" form takes its name literally, so "wave square 1" stays square and does not become
    // soft_square.
    const Case cases[] = {
        {"sine 1", harmonic("sine", 1, 1)},
        {"sine@2 0.25", harmonic("sine", 2, 0.25f)},
        {"sub 0.5", harmonic("triangle", 0.5f, 0.5f)},
        {"sub@3 0.5", harmonic("sub", 3, 0.5f)},
        {"tri 1", harmonic("triangle", 1, 1)},
        {"tri@2 1", harmonic("triangle", 2, 1)},
        {"fifth 0.3", harmonic("sine", 1.5f, 0.3f)},
        {"fifth@1 0.3", harmonic("fifth", 1, 0.3f)},
        {"octave 0.2", harmonic("sine", 2, 0.2f)},
        {"octave@3 0.2", harmonic("octave", 3, 0.2f)},
        {"square 1", harmonic("soft_square", 1, 1)},
        {"square@3 1", harmonic("soft_square", 3, 1)},
        {"mywave@0.5 -2", harmonic("mywave", 0.5f, -2)},
        {"sine 1 duty 0", harmonic("sine", 1, 1, 0)},
        {"saw 1 duty 0.25 ignored", harmonic("saw", 1, 1, 0.25f)},
        {"wave mywave 0.7", harmonic("mywave", 1, 0.7f)},
        {"wave@2 mywave 0.7 later tokens", harmonic("mywave", 2, 0.7f)},
        {"wave square 1", harmonic("square", 1, 1)},
    };
    for (const Case& c : cases) {
        const Sound sound = parse_ok({c.line});
        // Stops before the index below, since reading element 0 of an empty vector is undefined.
        ASSERT_EQ(sound.harmonics.size(), 1u) << c.line;
        EXPECT_EQ(sound.harmonics[0], c.harmonic) << c.line;
    }
}

TEST(SoundGrammar, Directives) {
    // Sets every directive used here once in a single block and compares the whole Sound, so a
    // value that lands in a neighbouring field is caught. The numbers are mostly distinct for the
    // same reason.
    const Sound sound = parse_ok({
        "saw 1",
        "@attack 0.01",
        "@decay 0.3 ease-out",
        "@release 0.2 linear",
        "@sustain 0.6",
        "@noise 0.1",
        "@volume 0.4",
        "@detune 0.02",
        "@vol-jitter 0.05",
        "@distortion 1.5",
        "@duty_sweep 0.3",
        "@steps +8",
        "@slide 5 0.04",
        "@filter 800 1200 0.3 ease-out",
        "@vibrato 5 0.2 square",
        "@tremolo 3 0.5 tri",
        "@arpeggio 0 4 7 rate 12",
    });
    Sound expected;
    expected.harmonics = {harmonic("saw", 1, 1)};
    // No curve word means both ends are eased. The decay and release lines show the words ease-out
    // and linear overriding that.
    expected.attack = curved(0.01f, true, true);
    expected.decay = curved(0.3f, false, true);
    expected.release = curved(0.2f, false, false);
    expected.sustain = 0.6f;
    expected.noise = 0.1f;
    expected.volume = 0.4f;
    expected.detune = 0.02f;
    expected.vol_jitter = 0.05f;
    expected.distortion = 1.5f;
    expected.duty_sweep = 0.3f;
    expected.steps = 8;
    expected.slide_amount = 5;
    expected.slide_time = 0.04f;
    expected.filter_cutoff = 800;
    expected.filter_env_amount = 1200;
    expected.filter_env_time = curved(0.3f, false, true);
    // The short wave names also apply to modulation: square becomes soft_square here, and tri
    // becomes triangle for the tremolo.
    expected.vibrato = Modulation{"soft_square", 5, 0.2f};
    expected.tremolo = Modulation{"triangle", 3, 0.5f};
    // The word rate ends the list of offsets, and the number after it is the rate, so 12 must not
    // turn up as a fourth offset.
    expected.arpeggio = {0, 4, 7};
    expected.arpeggio_rate = 12;
    EXPECT_EQ(sound, expected);
}

TEST(SoundGrammar, RepeatedDirectivesSetTheirFieldsAgain) {
    const Sound sound = parse_ok({
        "@filter 800 1200 0.3 linear",
        "@filter 500",
        "@arpeggio 0 12 rate 4",
        "@arpeggio 3 rate 2",
        "@attack 0.5 linear",
        "@attack 0.1",
        "@vibrato 5 0.2 saw",
        "@vibrato 4 0.1",
    });
    EXPECT_EQ(sound.filter_cutoff, 500.0f);
    // A repeated directive also resets the optional values it leaves out. "@filter 500" puts the
    // envelope amount back to 0 and its time back to the default instead of keeping 1200 and 0.3.
    EXPECT_EQ(sound.filter_env_amount, 0.0f);
    EXPECT_EQ(sound.filter_env_time, CurvedTime{});
    // The offsets are replaced and not appended, so 0 and 12 from the first line are gone.
    EXPECT_EQ(sound.arpeggio, std::vector<float>{3});
    EXPECT_EQ(sound.arpeggio_rate, 2.0f);
    // The curve returns to eased at both ends, although the first @attack asked for linear.
    EXPECT_EQ(sound.attack, curved(0.1f, true, true));
    // Leaving out the wave gives an empty name, not the saw of the line before.
    EXPECT_EQ(sound.vibrato, (Modulation{"", 4, 0.1f}));
}

TEST(SoundGrammar, SampleZones) {
    // Unlike the settings in the previous test, samples add up, one zone for each line in written
    // order. A space may stand between '@' and the low bound, bounds may be negative or infinite,
    // and an empty quoted path is accepted at this stage.
    const Sound sound = parse_ok({
        "@sample \"my kick.wav\" @0..12",
        "@sample \"snare.wav\"",
        "@sample \"a   b.wav\" @ -3.5..inf",
        "@sample \"\"",
    });
    ASSERT_EQ(sound.samples.size(), 4u);
    EXPECT_EQ(sound.samples[0], (SampleZone{"my kick.wav", 0, 12}));
    EXPECT_EQ(sound.samples[1].path, "snare.wav");
    // A sample without a range applies everywhere, which is checked through covers_all and not
    // through particular bounds.
    EXPECT_TRUE(sound.samples[1].covers_all());
    // Runs of white space inside the quotes become single spaces.
    EXPECT_EQ(sound.samples[2], (SampleZone{"a b.wav", -3.5f, inf}));
    EXPECT_EQ(sound.samples[3].path, "");
}

TEST(SoundGrammar, VoiceParametersAccumulate) {
    const Sound sound = parse_ok({
        "@voice alto tilt 0.5 ensemble 3",
        "@voice soprano breathiness 0.2 formant-shift 1.1 vibrato 0.3",
    });
    EXPECT_EQ(sound.voice, "soprano");
    // The second @voice line replaces the preset name but names no ensemble, so the count of 3
    // from the first line stays.
    EXPECT_EQ(sound.ensemble, 3u);
    // 100 is the largest accepted count. The Messages table rejects 101.
    EXPECT_EQ(parse_ok({"@voice alto ensemble 100"}).ensemble, 100u);
    const std::vector<VoiceOverride> expected = {
        {VoiceParam::Tilt, 0.5f},
        {VoiceParam::Breathiness, 0.2f},
        {VoiceParam::FormantShift, 1.1f},
        {VoiceParam::Vibrato, 0.3f},
    };
    // Parameters of both lines are kept in written order, although the preset changed from alto to
    // soprano in between.
    EXPECT_EQ(sound.voice_params, expected);
}

TEST(SoundGrammar, Messages) {
    struct Case {
        std::vector<std::string> lines;
        const char* message;
    };
    const Case cases[] = {
        // Harmonic lines.
        {{"sine"}, "line 1: line 1: missing weight for 'sine'"},
        {{"sine@2"}, "line 1: line 1: missing weight for 'sine@2'"},
        {{"sine@2 x"}, "line 1: line 1: invalid number for sine@2: 'x'"},
        {{"sine@ 1"}, "line 1: line 1: invalid number for multiplier: ''"},
        {{"sine@two 1"}, "line 1: line 1: invalid number for multiplier: 'two'"},
        {{"sine 1 duty 1.5"}, "line 1: line 1: duty must be within 0..1"},
        {{"sine 1 duty nan"}, "line 1: line 1: duty must be within 0..1"},
        {{"sine 1 duty"}, "line 1: line 1: duty needs a value"},
        {{"sine 1 duty x"}, "line 1: line 1: invalid number for duty: 'x'"},
        {{"sine 1 pulse 0.5"},
         "line 1: line 1: unexpected harmonic token 'pulse' (only 'duty <width>')"},
        {{"wave"}, "line 1: line 1: wave needs <name> <weight>"},
        {{"wave mywave"}, "line 1: line 1: wave weight needs a value"},
        {{"wave mywave heavy"}, "line 1: line 1: invalid number for wave weight: 'heavy'"},
        {{"wave@x mywave 1"}, "line 1: line 1: invalid number for multiplier: 'x'"},
        // Directives.
        {{"@attack"}, "line 1: line 1: attack needs a duration"},
        {{"@decay"}, "line 1: line 1: decay needs a duration"},
        {{"@release"}, "line 1: line 1: release needs a duration"},
        {{"@attack soon"}, "line 1: line 1: invalid number for duration: 'soon'"},
        {{"@attack 0.01 fast"},
         "line 1: line 1: unknown curve 'fast' (expected linear, ease-in, ease-out or ease)"},
        {{"@sustain"}, "line 1: line 1: sustain needs a value"},
        {{"@noise x"}, "line 1: line 1: invalid number for noise: 'x'"},
        {{"@volume"}, "line 1: line 1: volume needs a value"},
        {{"@vol-jitter ?"}, "line 1: line 1: invalid number for vol-jitter: '?'"},
        {{"@duty_sweep"}, "line 1: line 1: duty_sweep needs a value"},
        {{"@steps"}, "line 1: line 1: steps needs a value"},
        {{"@steps -1"}, "line 1: line 1: invalid steps count '-1'"},
        {{"@steps 4294967296"}, "line 1: line 1: invalid steps count '4294967296'"},
        {{"@slide 5"}, "line 1: line 1: slide time needs a value"},
        {{"@slide x 1"}, "line 1: line 1: invalid number for slide amount: 'x'"},
        {{"@filter"}, "line 1: line 1: filter cutoff needs a value"},
        {{"@filter 800 lots"}, "line 1: line 1: invalid number for filter env: 'lots'"},
        {{"@filter 800 1 0.3 wobble"},
         "line 1: line 1: unknown curve 'wobble' (expected linear, ease-in, ease-out or ease)"},
        {{"@vibrato"}, "line 1: line 1: vibrato needs <rate> <depth>"},
        {{"@vibrato 5"}, "line 1: line 1: vibrato needs <rate> <depth>"},
        {{"@tremolo x 1"}, "line 1: line 1: invalid number for tremolo: 'x'"},
        {{"@arpeggio"}, "line 1: line 1: arpeggio needs offsets"},
        {{"@arpeggio rate 4"}, "line 1: line 1: invalid number for arpeggio offset: 'rate'"},
        {{"@arpeggio 0 4 7"}, "line 1: line 1: arpeggio needs 'rate <steps per second>'"},
        {{"@arpeggio 0 x"}, "line 1: line 1: invalid number for arpeggio offset: 'x'"},
        {{"@arpeggio 0 rate"}, "line 1: line 1: arpeggio rate needs a value"},
        {{"@arpeggio 0 rate 0"}, "line 1: line 1: arpeggio needs 'rate <steps per second>'"},
        {{"@arpeggio 0 rate nan"}, "line 1: line 1: arpeggio needs 'rate <steps per second>'"},
        {{"@sample"}, "line 1: line 1: sample needs a quoted file: sample \"kick.wav\""},
        {{"@sample kick.wav"}, "line 1: line 1: sample needs a quoted file: sample \"kick.wav\""},
        {{"@sample \"kick.wav"}, "line 1: line 1: unterminated note text (missing '\"')"},
        {{"@sample \""}, "line 1: line 1: unterminated note text (missing '\"')"},
        {{"@sample \"k.wav\" 0..12"}, "line 1: line 1: unexpected sample token '0..12'"},
        {{"@sample \"k.wav\" @"}, "line 1: line 1: sample range needs '<low>..<high>' after '@'"},
        {{"@sample \"k.wav\" @0-12"}, "line 1: line 1: sample range must be '<low>..<high>'"},
        {{"@sample \"k.wav\" @ 12"}, "line 1: line 1: sample range must be '<low>..<high>'"},
        {{"@sample \"k.wav\" @a..1"}, "line 1: line 1: invalid number for sample range low: 'a'"},
        {{"@sample \"k.wav\" @1.."}, "line 1: line 1: invalid number for sample range high: ''"},
        {{"@voice"}, "line 1: line 1: voice needs a preset name"},
        {{"@voice alto tilt"}, "line 1: line 1: tilt needs a value"},
        {{"@voice alto breathiness x"}, "line 1: line 1: invalid number for breathiness: 'x'"},
        {{"@voice alto ensemble"}, "line 1: line 1: voice 'ensemble' needs a singer count"},
        {{"@voice alto ensemble -2"}, "line 1: line 1: invalid ensemble count '-2'"},
        // Every singer sings the whole phrase: a count of millions would sing for hours.
        {{"@voice alto ensemble 101"}, "line 1: line 1: ensemble of 101 singers: at most 100"},
        {{"@voice alto ensemble 100000000"},
         "line 1: line 1: ensemble of 100000000 singers: at most 100"},
        {{"@voice alto pitch 2"}, "line 1: line 1: unknown voice parameter 'pitch'"},
        {{"@reverb 1"}, "line 1: line 1: unknown sound directive 'reverb'"},
        {{"@Volume 1"}, "line 1: line 1: unknown sound directive 'Volume'"},
        {{"@"}, "line 1: line 1: unknown sound directive ''"},
        // Blank lines still count; the first failing line ends the block.
        {{"sine 1", "", "  @decay x  ", "@bogus"},
         "line 3: line 3: invalid number for duration: 'x'"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_message(c.lines), c.message) << c.lines[0];
}

TEST(SoundGrammar, ErrorsCarryTheFileLineAndTheBlockLine) {
    sectioned::Instance block;
    block.name = "bass";
    block.lines = {"sine 1", "", "@decay soon"};
    block.line = 12;
    const auto nested = track::format::parse_sound_nested(block);
    ASSERT_FALSE(nested.has_value());
    EXPECT_EQ(nested.error().message(), "line 14: line 3: invalid number for duration: 'soon'");

    sectioned::Instance good;
    good.name = "lead";
    good.lines = {"sine 1"};
    good.line = 3;
    // The good block comes first and starts at another line, which shows that the number is worked
    // out from the failing block alone. One bad block makes the whole list fail, even though the
    // other one parses.
    const std::vector<sectioned::Instance> blocks = {good, block};
    const auto list = sectioned::SectionList<Sound>::from_blocks(blocks);
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().message(), "line 14: line 3: invalid number for duration: 'soon'");
}

TEST(SoundGrammar, RenamesOnlyHarmonicWaves) {
    Sound sound = parse_ok({"wave pad 1", "sine 0.5", "@vibrato 5 0.1 pad", "@voice pad"});
    // The name pad is used in three places, but the rename applies to wave names in harmonics
    // only. The modulation wave and the voice preset must keep the plain pad, and sine, which is
    // not in the map, stays as it is.
    sectioned::rename_references(sound, sectioned::Renames{{"pad", "lib::pad"}});
    EXPECT_EQ(sound.harmonics[0].wave, "lib::pad");
    EXPECT_EQ(sound.harmonics[1].wave, "sine");
    EXPECT_EQ(sound.vibrato.wave, "pad");
    EXPECT_EQ(sound.voice, "pad");
}

TEST(SoundGrammar, HostileInputNeverCrashes) {
    const std::string long_number(200000, '7');
    // Numbers too large for a float become infinity instead of failing, both as a long run of
    // digits and in exponent form. A step count of 0 is accepted as well.
    const Sound huge = parse_ok({"sine " + long_number, "@volume 1e400", "@steps 0"});
    EXPECT_TRUE(std::isinf(huge.harmonics[0].weight));
    EXPECT_TRUE(std::isinf(huge.volume));
    // Integers do not saturate in this way: a count that does not fit is an error, and the message
    // repeats all 200000 digits without shortening them.
    EXPECT_EQ(parse_message({"@steps " + long_number}),
              "line 1: line 1: invalid steps count '" + long_number + "'");
    EXPECT_EQ(parse_message({"@voice a ensemble 99999999999999999999999"}),
              "line 1: line 1: invalid ensemble count '99999999999999999999999'");
    // Bytes that are not valid UTF-8 are taken as an ordinary wave name.
    EXPECT_EQ(parse_message({"\xff\xfe 1"}), "(parsed)");
    // The stray byte is copied into the message unchanged.
    EXPECT_EQ(parse_message({"@\xc3"}), "line 1: line 1: unknown sound directive '\xc3'");
    // A long unterminated quoted path fails after one pass.
    std::string many = "@sample \"";
    // Appends 20000 short words, so a parser that rescanned the text for a closing quote at every
    // word would take quadratic time.
    for (int i = 0; i < 20000; ++i) many += "x ";
    EXPECT_EQ(parse_message({many}), "line 1: line 1: unterminated note text (missing '\"')");
}

}  // namespace
