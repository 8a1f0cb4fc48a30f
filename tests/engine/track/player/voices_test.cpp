/*
 * Checks the functions that turn a sound or wave name, looked up in a bank, into something that
 * plays: a synth voice, a held voice with its release handle, a plain tone or a recorded sample.
 * The tests share one small bank and read the results through their curves, tables and rendered
 * lengths, with frame counts at 44100 Hz. Names that cannot be resolved must come back as errors
 * with a fixed message, which the tests compare word for word.
 */
#include "engine/track/player/voices.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "engine/song/waveform.hpp"
#include "engine/synth/variation.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

using namespace std::chrono_literals;
using player_test::MapBank;
namespace voices = track::player::voices;

// Renders to the end of the voice, which a block less than full marks. A length that is a multiple
// of 256 ends with a block of 0 frames that adds nothing. A held voice must be released first, or
// the loop does not end.
std::vector<float> drain(synth::Voice& voice) {
    std::vector<float> out;
    std::array<float, 256> block{};
    std::size_t got = 0;
    do {
        got = voice.render(block);
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    } while (got == block.size());
    return out;
}

// "wobble" uses both modulations and both random draws; its detune 0.3 and jitter 0.2 are repeated
// where a test works out the expected draw, so change them together. "hush" is present but has no
// harmonics.
MapBank bank_with_sounds() {
    MapBank bank;
    song::sound::Sound wobble;
    wobble.harmonics = {{"sine", 1, 1, 0}, {"sine", 2, 0.5f, 0.25f}};
    wobble.vibrato = {"", 5, 0.2f};
    wobble.tremolo = {"drawn", 3, 0.5f};
    wobble.detune = 0.3f;
    wobble.vol_jitter = 0.2f;
    bank.sounds["wobble"] = wobble;
    bank.sounds["hush"] = song::sound::Sound{};
    bank.waves["drawn"] = {{0, 1}, {0.5f, -1}};
    return bank;
}

TEST(Voices, LfoTablesAndHarmonicTables) {
    const MapBank bank = bank_with_sounds();
    auto lfo = voices::lfo_tables(bank, bank.sounds.at("wobble"));
    ASSERT_TRUE(lfo);
    EXPECT_EQ(lfo->first, *song::standard_waveform("sine", 256));  // unnamed: sine
    EXPECT_EQ(lfo->second, song::sample_wave(bank.waves.at("drawn"), 256));
    auto none = voices::lfo_tables(bank, song::sound::Sound{});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->first.empty() && none->second.empty());
    // A modulation wave that is neither in the bank nor built in is an error, not a silent
    // fallback to sine.
    song::sound::Sound odd;
    odd.tremolo = {"nowhere", 1, 1};
    auto bad = voices::lfo_tables(bank, odd);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "unknown wave 'nowhere'");

    auto built = voices::voice(bank, bank.sounds.at("wobble"), 220, 100ms);
    ASSERT_TRUE(built);
    ASSERT_EQ(built->wave_tables().size(), 2u);
    // The second harmonic names a sine, but its last field, 0.25, selects a pulse table of that
    // value instead.
    EXPECT_EQ(built->wave_tables()[1], synth::pulse_table(0.25f, 256));
    EXPECT_EQ(built->duration_frames(), 4410u);
}

TEST(Voices, OneShotsAreSeededAndSilentSoundsAreUnknown) {
    const MapBank bank = bank_with_sounds();
    // The same seed must give the same samples, and the next seed another pitch, so a render can
    // be repeated exactly.
    auto a = voices::sound_oneshot(bank, "wobble", 3, 50ms, 7);
    auto b = voices::sound_oneshot(bank, "wobble", 3, 50ms, 7);
    auto c = voices::sound_oneshot(bank, "wobble", 3, 50ms, 8);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(drain(*a), drain(*b));
    EXPECT_NE(a->pitch_points(), c->pitch_points());
    // The frequency is 440 Hz times the equal-tempered ratio of pitch + detune draw.
    const synth::NoteVariation draw = synth::note_variation(7, 0.3f, 0.2f);
    EXPECT_FLOAT_EQ(a->pitch_points().front().y,
                    440.0f * std::pow(2.0f, (3 + draw.pitch_offset) / 12.0f));
    EXPECT_FLOAT_EQ(a->volume_points().front().y, draw.gain);

    // A sound without harmonics is reported as unknown even though the bank holds it, while "saw"
    // resolves without being in the bank.
    auto hush = voices::sound_oneshot(bank, "hush", 0, 50ms, 1);
    ASSERT_FALSE(hush);
    EXPECT_EQ(hush.error().message(), "unknown sound 'hush'");
    auto builtin = voices::sound_oneshot_varied(bank, "saw", 0, 10ms);
    ASSERT_TRUE(builtin);
    auto unknown = voices::sound_sustained(bank, "nothing", 0);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "unknown sound 'nothing'");
}

TEST(Voices, HeldVoicesRunUntilReleased) {
    const MapBank bank = bank_with_sounds();
    auto held = voices::sound_sustained(bank, "sine", 12);
    ASSERT_TRUE(held);
    auto& [voice, handle] = *held;
    EXPECT_FLOAT_EQ(voice.pitch_points().front().y, 880.0f);
    std::array<float, 1000> block{};
    // A full block shows that the voice has no length of its own; only the release lets it end.
    EXPECT_EQ(voice.render(block), block.size());
    handle.release();
    // The built-in sine decays over 0.04 s: the fade after the release lasts that long.
    EXPECT_EQ(drain(voice).size(), 1764u);
}

TEST(Voices, WaveOscillator) {
    const MapBank bank = bank_with_sounds();
    auto tone = voices::wave_oscillator(bank, "hard_square", 441, 0.1f);
    ASSERT_TRUE(tone);
    // 0.1 s is 4410 frames. Frame 110 lies in the high half of its cycle, so it reads 110 / 220 =
    // 0.5; the last, 4409, is high too, hence the positive sign at the end of the fade.
    const std::vector<float>& s = tone->samples();
    ASSERT_EQ(s.size(), 4410u);
    EXPECT_EQ(s.front(), 0.0f);      // faded in from 0
    EXPECT_FLOAT_EQ(s[110], 0.5f);   // halfway through the 220-frame fade
    EXPECT_FLOAT_EQ(s[1025], 1.0f);  // 441 Hz: 100 frames a cycle, the first half high
    EXPECT_FLOAT_EQ(s[1075], -1.0f);
    EXPECT_FLOAT_EQ(s.back(), 1.0f / 220);  // faded out

    // A length of 0 is valid and gives no samples; a length over the limit is refused with an
    // error.
    auto empty = voices::wave_oscillator(bank, "drawn", 441, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->samples().empty());
    auto unknown = voices::wave_oscillator(bank, "nothing", 441, 1);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "unknown wave 'nothing'");
    auto endless = voices::wave_oscillator(bank, "sine", 441, 1e9f);
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().message(),
              "a tone of wave 'sine' would be longer than one hour of audio");
}

TEST(SampleOneshot, PlaysTheZoneOfThePitch) {
    MapBank bank = bank_with_sounds();
    bank.samples.files["/kit/low.wav"] = std::vector<float>(400, 0.5f);
    bank.samples.files["/kit/high.wav"] = std::vector<float>(200, 0.25f);
    const std::filesystem::path dir = "/kit";
    song::sound::Sound kit;
    // The pitch ranges include both ends, and the file names are resolved against the directory
    // passed in, giving the bank's "/kit/low.wav".
    kit.samples = {{"low.wav", 0, 11}, {"high.wav", 12, 24}};
    bank.sounds["kit"] = kit;

    auto low = voices::sample_oneshot(bank, "kit", 0, dir, 1);
    ASSERT_TRUE(low) << low.error().message();
    EXPECT_EQ(low->samples().size(), 400u);
    EXPECT_NEAR(low->samples()[10], 0.5f, 1e-4);
    auto high = voices::sample_oneshot(bank, "kit", 12, dir, 1);
    ASSERT_TRUE(high);
    // Speed follows the pitch itself, not its distance from the start of the zone: pitch 12 opens
    // the high zone yet still halves its 200 frames.
    EXPECT_EQ(high->samples().size(), 100u);  // an octave up: twice as fast
    std::array<float, 64> block{};
    EXPECT_EQ(high->fill(block), 64u);
    // Only 100 - 64 = 36 frames are left, and the count returned says so.
    EXPECT_EQ(high->fill(block), 36u);

    // A sound made of harmonics has no samples to play, so here it counts as unknown.
    auto synth_sound = voices::sample_oneshot(bank, "wobble", 0, dir, 1);
    ASSERT_FALSE(synth_sound);
    EXPECT_EQ(synth_sound.error().message(), "unknown sound 'wobble'");
}

}  // namespace
