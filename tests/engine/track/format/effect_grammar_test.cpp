/*
 * Tests the one-line effect grammar: a type word followed by its arguments, parsed into the
 * matching alternative of the Effect variant. One table covers accepted text with the limits and
 * defaults applied, another the exact error messages. Values that can't be compared with ==, such
 * as NaN, have tests of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "engine/track/format/effects.hpp"

namespace {

using song::note::Effect;
using track::format::parse_effect;
namespace fx = song::note::effect;

// Values out of range are moved to the nearest limit and not rejected, and surplus tokens are
// ignored. An optional argument left out gets its default, such as 0.005 and 0.1 for the
// compressor's last two.
TEST(EffectGrammar, EveryVariantWithItsLimitsAndDefaults) {
    struct Case {
        const char* text;
        Effect effect;
    };
    // Bit counts are cut to a whole number and held within 1 to 16: 2.9 gives 2, 40 gives 16, and
    // nan gives 16. A compressor ratio is at least 1, and an eq frequency too. Reverb room size
    // and decay stay within 0 to 1. If the first word after "reverb" isn't a number it names a
    // preset, and the rest is dropped.
    const Case cases[] = {
        {"lowpass 800", fx::Lowpass{800}},
        {"highpass 120.5", fx::Highpass{120.5f}},
        {"lowpass param cut 200 4000", fx::LowpassParam{"cut", 200, 4000}},
        {"highpass param p -1 2", fx::HighpassParam{"p", -1, 2}},
        // Only the exact word "param" switches to the parameter form.
        {"lowpass 300 param", fx::Lowpass{300}},
        {"echo 0.25 0.4 0.3", fx::Echo{0.25f, 0.4f, 0.3f}},
        {"tremolo 5 0.5", fx::Tremolo{5, 0.5f}},
        {"bitcrusher 8", fx::Bitcrusher{8}},
        {"bitcrusher 40", fx::Bitcrusher{16}},
        {"bitcrusher 2.9", fx::Bitcrusher{2}},
        {"bitcrusher 0", fx::Bitcrusher{1}},
        {"bitcrusher -1e30", fx::Bitcrusher{1}},
        {"bitcrusher inf", fx::Bitcrusher{16}},
        {"bitcrusher nan", fx::Bitcrusher{16}},
        {"compressor 0.5 4", fx::Compressor{0.5f, 4, 0.005f, 0.1f}},
        {"compressor 2 0.5", fx::Compressor{1, 1, 0.005f, 0.1f}},
        {"compressor -1 nan 0 -2", fx::Compressor{0, 1, 0, 0}},
        {"compressor 0.3 3 0.02 0.5", fx::Compressor{0.3f, 3, 0.02f, 0.5f}},
        {"eq 3 -2", fx::Eq{3, -2, 300, 3000}},
        {"eq 3 -2 0.5", fx::Eq{3, -2, 1, 3000}},
        {"eq 0 0 100 nan", fx::Eq{0, 0, 100, 1}},
        {"delay_sync 0.5 0.3 0.2", fx::DelaySync{0.5f, 0.3f, 0.2f}},
        {"delay_sync -2 0.3 0.2", fx::DelaySync{0, 0.3f, 0.2f}},
        {"reverb 2 0.5 0.3", fx::Reverb{1, 0.5f, 0.3f, 0.01f}},
        {"reverb -1 2 0.3 -0.5", fx::Reverb{0, 1, 0.3f, 0}},
        {"reverb 0.4 0.6 0.2 0.05 extra", fx::Reverb{0.4f, 0.6f, 0.2f, 0.05f}},
        {"reverb hall 0.5", fx::PresetReverb{"hall"}},
        {"  echo   1  2  3  ", fx::Echo{1, 2, 3}},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_effect(c.text, 1);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
        // Comparing the variants checks the effect's type along with its values.
        EXPECT_EQ(*parsed, c.effect) << c.text;
    }
}

// NaN is unequal to itself, so these cases can't stand in the table. A NaN room size or threshold
// passes through its limits unchanged, unlike a NaN ratio or bit count, which ends at a limit.
TEST(EffectGrammar, NotANumberStaysWhereOnlyALimitApplies) {
    const auto reverb = parse_effect("reverb nan 0.5 0.5", 1);
    ASSERT_TRUE(reverb.has_value());
    EXPECT_TRUE(std::isnan(std::get<fx::Reverb>(*reverb).room_size));
    const auto compressor = parse_effect("compressor nan 2", 1);
    ASSERT_TRUE(compressor.has_value());
    EXPECT_TRUE(std::isnan(std::get<fx::Compressor>(*compressor).threshold));
}

// Type words are matched exactly, including case. Arguments are read in order, so the message
// names the first one absent or unreadable. Optional arguments may be left out, but one that is
// present has to be a number.
TEST(EffectGrammar, Messages) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "effect needs a type"},
        {"   ", "effect needs a type"},
        {"chorus 1", "unknown effect 'chorus'"},
        {"Lowpass 1", "unknown effect 'Lowpass'"},
        {"lowpass", "effect 'lowpass' missing cutoff"},
        {"lowpass x", "invalid number for cutoff: 'x'"},
        {"highpass", "effect 'highpass' missing cutoff"},
        {"lowpass param", "effect 'lowpass param' needs a parameter name"},
        {"highpass param", "effect 'highpass param' needs a parameter name"},
        {"lowpass param cut", "effect 'lowpass param' missing min cutoff"},
        {"highpass param cut 1", "effect 'highpass param' missing max cutoff"},
        {"lowpass param cut a 1", "invalid number for min cutoff: 'a'"},
        {"echo", "effect 'echo' missing delay"},
        {"echo 1 2", "effect 'echo' missing mix"},
        {"echo 1 x 2", "invalid number for feedback: 'x'"},
        {"tremolo 5", "effect 'tremolo' missing depth"},
        {"bitcrusher", "effect 'bitcrusher' missing bits"},
        {"bitcrusher eight", "invalid number for bits: 'eight'"},
        {"compressor 0.5", "effect 'compressor' missing ratio"},
        {"compressor 0.5 4 fast", "invalid number for compressor attack: 'fast'"},
        {"compressor 0.5 4 0.1 slow", "invalid number for compressor release: 'slow'"},
        {"eq 3", "effect 'eq' missing high_db"},
        {"eq 3 1 low", "invalid number for eq low_freq: 'low'"},
        {"eq 3 1 100 high", "invalid number for eq high_freq: 'high'"},
        {"delay_sync", "effect 'delay_sync' missing beats"},
        {"reverb", "effect 'reverb' missing room_size"},
        {"reverb 0.5", "effect 'reverb' missing decay"},
        {"reverb 0.5 0.5", "effect 'reverb' missing mix"},
        {"reverb 0.5 0.5 0.5 later", "invalid number for reverb predelay: 'later'"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_effect(c.text, 7);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error().message(), std::string("line 7: ") + c.message) << c.text;
    }
}

TEST(EffectGrammar, HostileInputFailsCleanly) {
    // A number of 100000 digits is far beyond float's range. It has to become infinity, not an
    // error.
    const std::string long_text = "echo " + std::string(100000, '9') + " 1 1";
    const auto huge = parse_effect(long_text, 1);
    ASSERT_TRUE(huge.has_value());
    EXPECT_TRUE(std::isinf(std::get<fx::Echo>(*huge).delay));
    // These two bytes can't occur in UTF-8. The message must repeat them unchanged.
    const auto bad_utf8 = parse_effect("lowpass \xff\xfe", 1);
    ASSERT_FALSE(bad_utf8.has_value());
    EXPECT_EQ(bad_utf8.error().message(), "line 1: invalid number for cutoff: '\xff\xfe'");
}

}  // namespace
