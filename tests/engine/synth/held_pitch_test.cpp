// Held notes keep their pitch: however long a voice sounds, its frequency stays within 0.1 cent
// of the one asked for. A float phase that is never wrapped loses this after some seconds (a
// held A#4 was a semitone sharp after 30 s), so notes are followed for up to an hour.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/song/waveform.hpp"
#include "engine/synth/voice.hpp"
#include "tests/common/pitch_meter.hpp"

namespace {

using song::sound::Harmonic;
using song::sound::Sound;
using synth::Voice;
using synth::WaveTable;
using synth::WaveTables;

constexpr std::uint64_t rate = 44100;
constexpr double tolerance_cents = 0.1;
constexpr std::size_t window = rate / 2;

WaveTable table_of(const std::string& name) {
    return *song::standard_waveform(name, synth::table_size);
}

float equal_tempered(float pitch) {
    return static_cast<float>(440.0 * std::exp2(static_cast<double>(pitch) / 12.0));
}

// Plays the voice up to each of `seconds` (ascending) and measures the next `length` frames there,
// crossing `level`.
std::vector<double> pitch_at(Voice& voice, const std::vector<double>& seconds,
                             std::size_t length = window, double level = 0.0) {
    std::vector<double> found;
    std::vector<float> skip(1 << 16);
    std::vector<float> heard(length);
    std::uint64_t at = 0;
    for (const double s : seconds) {
        const auto target = static_cast<std::uint64_t>(s * static_cast<double>(rate));
        while (at < target) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(skip.size(), target - at));
            EXPECT_EQ(voice.render(std::span<float>(skip.data(), n)), n);
            at += n;
        }
        EXPECT_EQ(voice.render(heard), heard.size());
        at += heard.size();
        found.push_back(test_pitch::frequency(heard, rate, level).value_or(0.0));
    }
    return found;
}

Sound sine_sound() {
    Sound sound;
    sound.harmonics = {Harmonic{"sine", 1, 1, 0}};
    return sound;
}

TEST(HeldPitch, HeldNotesKeepTheirFrequencyForAnHour) {
    struct Case {
        float pitch;   // semitones from A4
        double until;  // seconds
    };
    // Several octaves, with the notes that drifted worst (A4, A#4, C5) among them.
    const std::vector<Case> cases = {
        {-33, 60}, {-21, 60}, {-12, 3600}, {0, 60}, {1, 3600}, {3, 60}, {15, 60}, {27, 3600},
    };
    for (const Case& c : cases) {
        const float f = equal_tempered(c.pitch);
        auto [voice, handle] = Voice::sustained(sine_sound(), f);
        voice = std::move(voice).with_tables(WaveTables{table_of("sine")});
        std::vector<double> seconds = {1, 30, 59};
        if (c.until > 60) seconds.insert(seconds.end(), {1800, 3599});
        const std::vector<double> found = pitch_at(voice, seconds);
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_LT(std::fabs(test_pitch::cents(found[i], f)), tolerance_cents)
                << "pitch " << c.pitch << " (" << f << " Hz) at " << seconds[i] << " s reads "
                << found[i] << " Hz";
    }
}

TEST(HeldPitch, InharmonicPartialsStayInPlaceAfterTheWholePeriodsAreTakenOut) {
    // A partial at 1.5 times the base alone, and a quantised one: their phase goes on from where
    // the base's whole periods leave it, so they too keep their pitch. The quantised wave holds
    // each of its 16 levels for 4 frames, so it is read over longer stretches, across its first
    // level above 0 (its 0 is a flat step).
    for (const std::uint32_t steps : {0u, 16u}) {
        Sound sound;
        sound.harmonics = {Harmonic{"sine", 1.5f, 1, 0}};
        sound.steps = steps;
        const float f = equal_tempered(1);
        auto [voice, handle] = Voice::sustained(sound, f);
        voice = std::move(voice).with_tables(WaveTables{table_of("sine")});
        const std::vector<double> seconds = {1, 30, 59, 600};
        const std::vector<double> found =
            steps == 0 ? pitch_at(voice, seconds) : pitch_at(voice, seconds, 4 * rate, 0.1);
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_LT(std::fabs(test_pitch::cents(found[i], 1.5 * f)), tolerance_cents)
                << "steps " << steps << " at " << seconds[i] << " s reads " << found[i];
    }
}

TEST(HeldPitch, VibratoAndTremoloKeepTheNoteAndTheirOwnRate) {
    // Over whole vibrato cycles the mean pitch is the same wherever it is measured; over whole
    // tremolo cycles the level is too. Both LFOs run at rates with whole cycles in 2 s.
    struct Case {
        const char* name;
        float vibrato_depth;
        float tremolo_depth;
        float pitch;
    };
    const std::vector<Case> cases = {
        {"vibrato", 0.4f, 0, 1}, {"tremolo", 0, 0.6f, 3}, {"both", 0.25f, 0.5f, -12}};
    for (const Case& c : cases) {
        // One of them for an hour; the others past where a float frame count turns coarse.
        std::vector<double> seconds = {1, 30, 600};
        if (c.vibrato_depth > 0 && c.tremolo_depth > 0) seconds.push_back(3598);
        Sound sound = sine_sound();
        sound.vibrato = {"sine", 5.5f, c.vibrato_depth};
        sound.tremolo = {"sine", 4.5f, c.tremolo_depth};
        const float f = equal_tempered(c.pitch);
        auto [voice, handle] = Voice::sustained(sound, f);
        voice = std::move(voice)
                    .with_tables(WaveTables{table_of("sine")})
                    .with_lfo_tables(c.vibrato_depth > 0 ? table_of("sine") : WaveTable{},
                                     c.tremolo_depth > 0 ? table_of("sine") : WaveTable{});
        std::vector<double> pitches;
        std::vector<double> levels;
        std::vector<float> skip(1 << 16);
        std::vector<float> heard(2 * rate);
        std::uint64_t at = 0;
        for (const double s : seconds) {
            const auto target = static_cast<std::uint64_t>(s * static_cast<double>(rate));
            while (at < target) {
                const auto n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(skip.size(), target - at));
                voice.render(std::span<float>(skip.data(), n));
                at += n;
            }
            voice.render(heard);
            at += heard.size();
            pitches.push_back(test_pitch::frequency(heard).value_or(0.0));
            double power = 0;
            for (const float x : heard) power += static_cast<double>(x) * x;
            levels.push_back(power / static_cast<double>(heard.size()));
        }
        for (std::size_t i = 1; i < seconds.size(); ++i) {
            EXPECT_LT(std::fabs(test_pitch::cents(pitches[i], pitches[0])), tolerance_cents)
                << c.name << " at " << seconds[i] << " s: " << pitches[i] << " Hz against "
                << pitches[0] << " Hz after 1 s";
            EXPECT_NEAR(levels[i] / levels[0], 1.0, 1e-3) << c.name << " at " << seconds[i] << " s";
        }
        // The mean of 2^(depth sin / 12) over a cycle: the written pitch, a little raised.
        double mean = 0;
        for (int k = 0; k < 1000; ++k)
            mean += std::exp2(c.vibrato_depth * std::sin(2 * M_PI * k / 1000.0) / 12.0) / 1000.0;
        EXPECT_LT(std::fabs(test_pitch::cents(pitches[0], f * mean)), tolerance_cents) << c.name;
    }
}

}  // namespace
