/*
 * Checks synthesised notes in two ways. LiteralVoice works out one sample at a time, and the
 * block, portable and single-sample renderings of Voice must give the same bits, also when a
 * second voice takes over half way. The other tests use simple tables and short notes whose
 * samples can be worked out by hand, for envelopes, held notes, handles, quantised phases, pulses
 * and noise. A Recipe feeds both make_voice and make_literal, which have to agree on defaults, or
 * the comparison would fail for reasons outside the rendering.
 */
#include "engine/synth/voice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/song/curve.hpp"
#include "engine/song/waveform.hpp"
#include "tests/engine/synth/literal_read.hpp"

namespace {

using song::WavePoint;
using song::sound::CurvedTime;
using song::sound::Harmonic;
using song::sound::Sound;
using std::chrono::milliseconds;
using synth::Voice;
using synth::WaveTable;
using synth::WaveTables;

// This float is the period everywhere, even in the double arithmetic below. A closer value of 2pi
// there would make the removed periods disagree with the table reads.
constexpr float two_pi = 6.2831855f;
using synth_test::literal_table_sample;

// ---------------------------------------------------------------------------------------------
// The voice written out frame by frame, exactly as the steps read, with the library remainder and
// no shortcuts. The voice's block rendering has to give the same bits.

float curve(const CurvedTime& time, float u) {
    // Only the easing flags are used; callers have already turned the time into the fraction u.
    return song::shape(time.ease_in, time.ease_out, u);
}

// What carries over from frame to frame is the position, the phase with its removed periods, the
// noise state and the filter state. The rest is set once by make_literal, with the lengths in
// frames.
struct LiteralVoice {
    Sound sound;
    std::vector<WavePoint> pitch_points;
    std::vector<WavePoint> volume_points;
    WaveTables tables;
    WaveTable vibrato_table;
    WaveTable tremolo_table;
    std::uint64_t duration = 0;
    std::uint64_t attack = 0;
    std::uint64_t decay = 0;
    std::uint64_t release = 0;
    std::uint64_t filter_env = 0;
    std::uint64_t position = 0;
    float phase = 0;
    double cycles = 0;  // whole periods of 2pi taken out of the phase
    std::uint32_t noise_state = 0x12345678u;
    float filter_state = 0;

    // The LFOs' angle: the float product of the steps for the first 2^20 frames, then the
    // fraction of the frame's cycles, in double, times 2pi.
    static float lfo(std::uint64_t frame, float rate, float float_angle) {
        // 2^20 frames are about 23.8 s. The early angle comes in from the caller because tremolo
        // and vibrato multiply the same factors in a different order, and the two can round
        // differently.
        if (frame < (std::uint64_t{1} << 20)) return float_angle;
        const double turns = static_cast<double>(frame) * rate / 44100.0;
        return static_cast<float>((turns - std::floor(turns)) * static_cast<double>(two_pi));
    }

    // Gives the sample for the current position, then advances the phase by the pitch of this
    // frame. The pitch thus first shows in the following sample, and a note starts at phase 0. The
    // order of the steps, and of the factors inside them, is part of the reference because float
    // results depend on it.
    std::optional<float> next() {
        // An ended voice returns before touching its state, so further calls keep giving nothing.
        if (position >= duration + release) return std::nullopt;
        // Every 128 frames the phase gives up its whole periods (exactly: both are multiples of
        // 2^-21 there), and each harmonic adds where it stands after them.
        if (position % 128 == 0 && std::fabs(phase) >= two_pi && std::fabs(phase) < 0x1p30f) {
            // Truncation keeps the rest on the same side of zero as the phase. The quotient is
            // rounded, though, so near a whole number it can be one too high or too low; the four
            // corrections below move one period back or forth and keep the count in step.
            const double whole = std::trunc(static_cast<double>(phase) / two_pi);
            double rest = static_cast<double>(phase) - whole * two_pi;
            double taken = whole;
            if (phase > 0 && rest < 0) rest += two_pi, taken -= 1;
            if (phase > 0 && rest >= two_pi) rest -= two_pi, taken += 1;
            if (phase < 0 && rest > 0) rest -= two_pi, taken += 1;
            if (phase < 0 && rest <= -two_pi) rest += two_pi, taken -= 1;
            EXPECT_EQ(static_cast<double>(static_cast<float>(rest)), rest) << "inexact wrap";
            phase = static_cast<float>(rest);
            cycles += taken;
        }
        const float pos = static_cast<float>(position);
        // Without an attack the gain is 1 from the first frame, which also avoids dividing by
        // zero. With 441 attack frames, frame 1 has u = 1/441.
        const float a_gain =
            position < attack ? curve(sound.attack, pos / static_cast<float>(attack)) : 1.0f;
        float d_gain = 1.0f;
        if (decay > 0) {
            // Frames since the decay began, which is at duration - decay and so may lie before the
            // note. For a decay of 8820 in a note of 4410, u is 4410 at frame 0 and a linear gain
            // starts at 0.5. The subtraction is done in float because the unsigned counts would
            // wrap.
            const float u = static_cast<float>(decay) - static_cast<float>(duration) + pos;
            // Until the decay begins the gain stays 1. Past the note's end u exceeds the decay,
            // and the clamp holds the fraction at 0 through the release.
            if (u > 0.0f)
                d_gain = curve(sound.decay, std::fmax(0.0f, 1.0f - u / static_cast<float>(decay)));
        }
        float r_gain = 1.0f;
        // The release counts from the end of the note, so its first frame still has the fraction
        // 1.
        if (position >= duration && release > 0)
            r_gain =
                curve(sound.release, std::fmax(0.0f, 1.0f - (pos - static_cast<float>(duration)) /
                                                                static_cast<float>(release)));
        const float t_gain = d_gain * r_gain;
        // Attack and tail do not multiply: the smaller one wins. Where a long attack meets an
        // early decay, 0.3 against 0.8 gives 0.3, not 0.24.
        float e = std::fmin(a_gain, t_gain);
        if (std::isnan(e)) e = a_gain;
        e *= sound.sustain;

        float g = 1.0f;
        if (sound.tremolo.depth > 0.0f) {
            // Brings the LFO from -1..1 to 0..1, so tremolo only lowers the level. At depth 0.4
            // the gain swings between 1 and 0.6; without a table it rests at 0.8.
            const float m =
                tremolo_table.empty()
                    ? 0.5f
                    : 0.5f * literal_table_sample(
                                 tremolo_table, lfo(position, sound.tremolo.rate,
                                                    two_pi * sound.tremolo.rate * pos / 44100.0f)) +
                          0.5f;
            g = 1.0f - sound.tremolo.depth * m;
        }
        float n = 0.0f;
        if (sound.noise > 0.0f) {
            // Unsigned arithmetic wraps at 2^32, which this generator relies on. The upper 16 bits
            // are used because the low bits of such a sequence repeat after short periods; they
            // map 0..65535 onto -1 to just under 1.
            noise_state = noise_state * 1103515245u + 12345u;
            n = static_cast<float>(noise_state >> 16) * (1.0f / 32768.0f) - 1.0f;
        }
        float s = 0.0f;
        for (std::size_t k = 0; k < sound.harmonics.size(); ++k) {
            const Harmonic& h = sound.harmonics[k];
            // The removed periods are whole for the base but not for every partial. With a
            // multiplier of 1.5 and 3 periods gone, 4.5 turns leave half a turn to add; a whole
            // multiplier leaves nothing.
            const double turns = static_cast<double>(h.multiplier) * cycles;
            const auto offset = static_cast<float>((turns - std::floor(turns)) * two_pi);
            float theta = h.multiplier * phase + (cycles == 0 ? 0.0f : offset);
            if (sound.steps != 0) {
                const float steps = static_cast<float>(sound.steps);
                // Moves the angle down to the start of its step. With 4 steps, theta 2.0 is 1.27
                // steps, which becomes 1 and so pi/2.
                theta = std::floor(theta / two_pi * steps) / steps * two_pi;
            }
            float value = 0.0f;
            // A pulse is computed directly only when the sound sweeps and the harmonic has a duty;
            // otherwise its table is read, and without a table it adds 0.
            if (sound.duty_sweep != 0.0f && h.duty > 0.0f) {
                // q runs from 0 to 1 over the note and stays at 1 in the release, so the duty
                // keeps its final value there. A note of no length uses 0 to avoid dividing by
                // zero.
                const float q =
                    duration == 0 ? 0.0f : std::fmin(pos / static_cast<float>(duration), 1.0f);
                const float d = std::clamp(std::fma(sound.duty_sweep, q, h.duty), 0.0f, 1.0f);
                const float c = theta / two_pi - std::trunc(theta / two_pi);
                value = c < d ? h.weight : -h.weight;
            } else if (k < tables.size() && !tables[k].empty()) {
                value = h.weight * literal_table_sample(tables[k], theta);
            }
            s = s + value;
        }
        s = s + sound.noise * n;
        // The distortion acts before the envelope gains, so a fading note gets quieter without
        // losing its distorted shape.
        if (sound.distortion > 0.0f) s = std::tanh(s * (sound.distortion + 1.0f));
        // In the release t goes past 1, and the volume and pitch curves are both asked for values
        // there.
        const float t = duration == 0 ? 0.0f : pos / static_cast<float>(duration);
        const float v = song::sample_envelope(volume_points, t);
        // The grouping matters: each product rounds, so multiplying in another order could change
        // the last bit.
        const float raw = g * (e * s) * sound.volume * 1.0f * v * 0.5f;
        float out = raw;
        if (sound.filter_cutoff > 0.0f) {
            // The envelope starts at 1 and falls to 0 over its frames; with no frames it is 0 from
            // the start.
            float env = filter_env == 0
                            ? 0.0f
                            : 1.0f - std::fmin(pos / static_cast<float>(filter_env), 1.0f);
            env = curve(sound.filter_env_time, env);
            // A negative amount could push the cutoff below 0. At the limit of 0, a becomes 1 and
            // the filter state stands still.
            const float fc =
                std::fmax(0.0f, std::fma(sound.filter_env_amount, env, sound.filter_cutoff));
            // One-pole low-pass: the state covers 1 - a of the distance to the input in each
            // frame. At 800 Hz a is about 0.892, so it moves by some 11 percent.
            const float a = std::exp(-two_pi * fc / 44100.0f);
            filter_state += (raw - filter_state) * (1.0f - a);
            out = filter_state;
        }
        float f = song::sample_envelope(pitch_points, t) * 1.0f;
        float o = 0.0f;
        // The slide starts the full amount of semitones away and shrinks linearly to nothing. With
        // 5 over 0.04 s the note begins 5 semitones high and is in place at frame 1764.
        if (sound.slide_time > 0.0f)
            o += sound.slide_amount * std::fmax(0.0f, 1.0f - (pos / 44100.0f) / sound.slide_time);
        if (sound.vibrato.depth > 0.0f) {
            const float l =
                vibrato_table.empty()
                    ? 0.0f
                    : literal_table_sample(vibrato_table,
                                           lfo(position, sound.vibrato.rate,
                                               (pos / 44100.0f) * sound.vibrato.rate * two_pi));
            o += sound.vibrato.depth * l;
        }
        if (!sound.arpeggio.empty() && sound.arpeggio_rate > 0.0f) {
            // The count of arpeggio steps so far. At a rate of 12 a step lasts 3675 frames, so
            // three offsets come round again at frame 11025.
            const auto k =
                static_cast<std::uint64_t>(std::floor(sound.arpeggio_rate * pos / 44100.0f));
            o += sound.arpeggio[k % sound.arpeggio.size()];
        }
        // Slide, vibrato and arpeggio are summed in semitones and turned into one factor: 12
        // doubles the frequency.
        if (o != 0.0f) f = f * std::pow(2.0f, o / 12.0f);
        // At 441 Hz this is a hundredth of a period, so a cycle takes 100 frames.
        phase += f * two_pi / 44100.0f;
        ++position;
        return out;
    }
};

// ---------------------------------------------------------------------------------------------

WaveTable table_of(const std::string& name) {
    // The name has to be one that standard_waveform knows, since the result is dereferenced
    // without a check.
    return *song::standard_waveform(name, synth::table_size);
}

// A table that reads 1 at every phase, so that a harmonic of weight w adds exactly w.
WaveTable level_table() {
    return WaveTable(synth::table_size, 1.0f);
}

Sound plain_sound(std::vector<Harmonic> harmonics) {
    Sound sound;
    sound.harmonics = std::move(harmonics);
    return sound;
}

// A short block marks the end. When the length is a multiple of the block, one more call returns 0
// and ends the loop. A held voice must be released first, or this would not return.
std::vector<float> render_all(Voice& voice, std::size_t block = 256) {
    std::vector<float> out;
    std::vector<float> chunk(block);
    for (;;) {
        const std::size_t got = voice.render(chunk);
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < block) return out;
    }
}

std::vector<float> render_all_portable(Voice& voice) {
    std::vector<float> out;
    // Blocks of 100 let the phase wraps, which come every 128 frames, fall at different places
    // within a block.
    std::vector<float> chunk(100);
    for (;;) {
        const std::size_t got = voice.render_portable(chunk);
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < chunk.size()) return out;
    }
}

bool same_bits(float a, float b) {
    // The recipe with a NaN frequency needs this: its samples turn to NaN, and those count as
    // equal whatever their bits.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Everything both voices are built from. The tables go with the harmonics by index, and the list
// may be shorter than the harmonics or hold empty entries.
struct Recipe {
    const char* name;
    Sound sound;
    float frequency;
    milliseconds duration;
    WaveTables tables;
    WaveTable vibrato;
    WaveTable tremolo;
    std::vector<WavePoint> pitch_points;   // empty: the constant frequency
    std::vector<WavePoint> volume_points;  // empty: the constant 1
};

Recipe recipe(const char* name, Sound sound, float frequency, milliseconds duration) {
    Recipe r;
    r.name = name;
    r.sound = std::move(sound);
    r.frequency = frequency;
    r.duration = duration;
    return r;
}

Voice make_voice(const Recipe& r) {
    Voice voice = Voice(r.sound, r.frequency, r.duration)
                      .with_tables(r.tables)
                      .with_lfo_tables(r.vibrato, r.tremolo);
    // Without curves the voice keeps the constants it sets up itself, so those are tested as well.
    // When just one curve is given, the other has to be spelled out as a single point, because
    // with_envelopes takes both.
    if (!r.pitch_points.empty() || !r.volume_points.empty())
        voice = std::move(voice).with_envelopes(
            r.pitch_points.empty() ? std::vector<WavePoint>{{0, r.frequency}} : r.pitch_points,
            r.volume_points.empty() ? std::vector<WavePoint>{{0, 1}} : r.volume_points);
    return voice;
}

// Does by hand what the Voice constructor has to do: converts the times to frames and fills in
// constant curves. The phase, noise and filter start from the member defaults.
LiteralVoice make_literal(const Recipe& r) {
    LiteralVoice v;
    v.sound = r.sound;
    v.pitch_points =
        r.pitch_points.empty() ? std::vector<WavePoint>{{0, r.frequency}} : r.pitch_points;
    v.volume_points = r.volume_points.empty() ? std::vector<WavePoint>{{0, 1}} : r.volume_points;
    v.tables = r.tables;
    v.vibrato_table = r.vibrato;
    v.tremolo_table = r.tremolo;
    v.duration = common::duration_to_frames(r.duration);
    v.attack = common::seconds_to_frames(r.sound.attack.time);
    v.decay = common::seconds_to_frames(r.sound.decay.time);
    v.release = common::seconds_to_frames(r.sound.release.time);
    v.filter_env = common::seconds_to_frames(r.sound.filter_env_time.time);
    return v;
}

std::vector<Recipe> recipes() {
    std::vector<Recipe> list;
    {
        Recipe r = recipe(
            "piano",
            plain_sound({{"sine", 1, 0.7f, 0}, {"triangle", 1, 0.2f, 0}, {"sine", 2, 0.12f, 0}}),
            261.6f, milliseconds(500));
        r.sound.attack = {0.002f, true, true};
        // The decay is longer than the note, so it is already under way at frame 0, with a
        // fraction of 0.5 / 1.2, about 0.42.
        r.sound.decay = {1.2f, false, true};
        r.sound.volume = 0.4f;
        r.tables = {table_of("sine"), table_of("triangle"), table_of("sine")};
        list.push_back(r);
    }
    {
        Recipe r = recipe(
            "strings with release",
            plain_sound({{"saw", 1, 0.35f, 0}, {"triangle", 1, 0.5f, 0}, {"sine", 2, 0.2f, 0}}),
            196.0f, milliseconds(300));
        // The attack lasts until 0.25 s but the decay begins at 0.2 s, so the choice of the
        // smaller gain is exercised between them.
        r.sound.attack = {0.25f, true, false};
        r.sound.decay = {0.1f, false, true};
        r.sound.release = {0.2f, false, false};
        r.sound.sustain = 0.6f;
        r.sound.volume = 0.25f;
        r.tables = {table_of("saw"), table_of("triangle"), table_of("sine")};
        list.push_back(r);
    }
    {
        Recipe r = recipe("kick slide", plain_sound({{"sine", 1, 1, 0}}), 55.0f, milliseconds(250));
        r.sound.decay = {0.25f, false, true};
        r.sound.slide_amount = 5;
        r.sound.slide_time = 0.04f;
        r.sound.volume = 0.9f;
        r.tables = {table_of("sine")};
        list.push_back(r);
    }
    {
        // Every modulation at once, with curves of several points.
        Recipe r =
            recipe("everything",
                   plain_sound(
                       {{"saw", 1, 0.5f, 0}, {"hill", 1.5f, 0.3f, 0}, {"soft_square", 3, 0.2f, 0}}),
                   330.0f, milliseconds(300));
        r.sound.attack = {0.01f, false, false};
        r.sound.release = {0.05f, true, true};
        r.sound.noise = 0.3f;
        r.sound.distortion = 1.5f;
        r.sound.filter_cutoff = 800;
        r.sound.filter_env_amount = 3000;
        r.sound.filter_env_time = {0.1f, false, true};
        r.sound.tremolo = {"triangle", 5, 0.4f};
        r.sound.vibrato = {"sine", 6, 0.5f};
        r.sound.arpeggio = {0, 4, 7};
        // The note has 13230 frames, enough to go through all three offsets and back to the first
        // at 11025.
        r.sound.arpeggio_rate = 12;
        r.sound.slide_amount = -2;
        r.sound.slide_time = 0.05f;
        r.tables = {table_of("saw"), table_of("hill"), table_of("soft_square")};
        r.vibrato = table_of("sine");
        r.tremolo = table_of("triangle");
        r.pitch_points = {{0, 330}, {0.5f, 440, true, false}, {1, 300, false, true}};
        r.volume_points = {{0, 1, true, true}, {0.7f, 0.2f}, {1, 0.8f}};
        list.push_back(r);
    }
    {
        // Swept pulses with quantised phase, a harmonic without a table and one past the tables,
        // a tremolo without a table and a filter without an envelope.
        Recipe r = recipe("pulses",
                          plain_sound({{"square", 1, 0.4f, 0.25f},
                                       {"sine", 2, 0.3f, 0},
                                       {"sine", 0.5f, 0.2f, 0},
                                       {"sine", 4, 0.1f, 0}}),
                          220.0f, milliseconds(200));
        // Only the first harmonic has a duty, which goes from 0.25 to 0.75 over the note; the
        // others still depend on their tables.
        r.sound.duty_sweep = 0.5f;
        r.sound.steps = 7;
        r.sound.tremolo = {"", 3, 0.5f};
        r.sound.filter_cutoff = 2000;
        r.sound.decay = {0.05f, true, false};
        r.tables = {synth::pulse_table(0.25f), {}, table_of("triangle")};
        list.push_back(r);
    }
    {
        // A phase that outgrows the fast remainder.
        Recipe r = recipe("huge phase", plain_sound({{"sine", 1, 0.5f, 0}, {"saw", 3, 0.5f, 0}}),
                          2.0e9f, milliseconds(100));
        r.tables = {table_of("sine"), table_of("saw")};
        list.push_back(r);
    }
    {
        // The first frame is read at phase 0; after it the NaN frequency reaches the phase and
        // stays there.
        Recipe r = recipe("not a number", plain_sound({{"sine", 1, 0.5f, 0}}), std::nanf(""),
                          milliseconds(5));
        r.tables = {table_of("sine")};
        list.push_back(r);
    }
    {
        // All sound comes from the release, 441 frames of it, and the divisions by the note's
        // length must be avoided.
        Recipe r =
            recipe("empty note", plain_sound({{"sine", 1, 0.5f, 0}}), 440.0f, milliseconds(0));
        r.sound.release = {0.01f, true, true};
        r.sound.filter_cutoff = 500;
        r.tables = {table_of("sine")};
        list.push_back(r);
    }
    return list;
}

TEST(Voice, BlockRenderingMatchesTheFrameByFrameStepsToTheBit) {
    for (const Recipe& r : recipes()) {
        LiteralVoice literal = make_literal(r);
        std::vector<float> want;
        while (const auto s = literal.next()) want.push_back(*s);

        // The blocks include single frames, a length below eight that does not divide the 128
        // frames between wraps, and one spanning several wraps.
        for (const std::size_t block :
             {std::size_t{1}, std::size_t{7}, std::size_t{256}, std::size_t{1000}}) {
            Voice voice = make_voice(r);
            const std::vector<float> got = render_all(voice, block);
            // The lengths are checked first, so that the loop cannot read past the end of the
            // expected samples.
            ASSERT_EQ(got.size(), want.size()) << r.name << " block " << block;
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_TRUE(same_bits(got[i], want[i])) << r.name << " block " << block << " frame "
                                                        << i << ": " << got[i] << " vs " << want[i];
        }
        Voice portable = make_voice(r);
        const std::vector<float> got = render_all_portable(portable);
        ASSERT_EQ(got.size(), want.size()) << r.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(same_bits(got[i], want[i])) << r.name << " portable, frame " << i;

        // Pulling single samples must give the same stream as rendering blocks, and it must stop
        // at the same frame.
        Voice pulled = make_voice(r);
        std::size_t i = 0;
        while (const auto s = pulled.next()) {
            ASSERT_LT(i, want.size());
            ASSERT_TRUE(same_bits(*s, want[i])) << r.name << " next(), frame " << i;
            ++i;
        }
        EXPECT_EQ(i, want.size()) << r.name;
        EXPECT_FALSE(pulled.next()) << "an ended voice stays ended";
    }
}

TEST(Voice, AFreshVoiceResumedFromAnothersProgressContinuesItToTheBit) {
    for (const Recipe& r : recipes()) {
        LiteralVoice literal = make_literal(r);
        std::vector<float> want;
        while (const auto s = literal.next()) want.push_back(*s);
        // The splits include nothing played, one frame past the wrap at 128, the last frame alone
        // and a finished voice. The min keeps the subtraction from wrapping if a recipe had no
        // frames.
        for (const std::size_t split :
             {std::size_t{0}, std::size_t{1}, std::size_t{129}, want.size() / 2,
              want.size() - std::min<std::size_t>(want.size(), 1), want.size()}) {
            Voice first = make_voice(r);
            std::vector<float> head(split);
            ASSERT_EQ(first.render(head), split) << r.name;
            const Voice::Progress progress = first.progress();
            EXPECT_EQ(progress.position, split) << r.name;
            Voice second = make_voice(r);
            // The second voice is built from the same recipe before it takes over the progress,
            // and is then rendered in different blocks, so the result must not depend on where
            // blocks begin.
            second.resume(progress);
            const std::vector<float> tail = render_all(second, 7);
            ASSERT_EQ(split + tail.size(), want.size()) << r.name << " split " << split;
            for (std::size_t i = 0; i < tail.size(); ++i)
                ASSERT_TRUE(same_bits(tail[i], want[split + i]))
                    << r.name << " split " << split << " frame " << split + i;
        }
    }

    // A held voice resumed in its release fades on without its handle being released.
    Sound sound = plain_sound({{"saw", 1, 0.5f, 0}});
    sound.release = {0.01f, false, true};
    sound.filter_cutoff = 900;
    auto [held, handle] = Voice::sustained(sound, 220.0f);
    held = std::move(held).with_tables(WaveTables{table_of("saw")});
    std::vector<float> head(700);
    held.render(head);
    handle.release();
    // The same buffer now takes 50 frames of the fade, so the progress is captured inside the
    // release.
    head.resize(50);
    held.render(head);
    auto [other, other_handle] = Voice::sustained(sound, 220.0f);
    other = std::move(other).with_tables(WaveTables{table_of("saw")});
    other.resume(held.progress());
    const std::vector<float> want = render_all(held, 64);
    const std::vector<float> got = render_all(other, 5);
    ASSERT_EQ(got.size(), want.size());
    // The whole fade is 662 frames, as the release of 441 is below the shortest one. Fewer frames
    // left shows that the resumed voice goes on with the fade and does not start it again.
    ASSERT_LT(want.size(), 662u);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(same_bits(got[i], want[i])) << i;
}

// A voice of harmonics on the level table: every frame's sum is the weight sum, so its samples
// show the gains directly (volume 1 gives sample = gain * weight * 0.5).
Voice level_voice(Sound sound, milliseconds duration) {
    // The tables are counted before the sound is moved away on the next line.
    WaveTables tables(sound.harmonics.size(), level_table());
    return Voice(std::move(sound), 440.0f, duration).with_tables(std::move(tables));
}

TEST(Voice, OneShotEnvelopes) {
    struct Case {
        const char* name;
        CurvedTime attack, decay, release;
        milliseconds duration;
        std::size_t frames;                                  // duration + release
        std::vector<std::pair<std::size_t, float>> samples;  // frame, expected sample
    };
    // Times of 0 switch a stage off whatever its easing flags say. In the last case frame 661 is
    // 220 frames into a release of 441, so the gain is 1 - 220/441, about 0.5.
    const Case cases[] = {
        {"no attack: full gain at once",
         {0, true, true},
         {0, true, true},
         {0, true, true},
         milliseconds(10),
         441,
         {{0, 0.5f}, {440, 0.5f}}},
        {"linear attack",
         {0.01f, false, false},
         {0, true, true},
         {0, true, true},
         milliseconds(20),
         882,
         {{0, 0.0f}, {1, 0.5f * (1.0f / 441.0f)}, {441, 0.5f}}},
        // The decay is anchored to the note's end: a decay twice the note starts at half gain.
        {"decay longer than the note",
         {0, true, true},
         {0.2f, false, false},
         {0, true, true},
         milliseconds(100),
         4410,
         {{0, 0.5f * 0.5f}, {2205, 0.5f * 0.25f}}},
        {"decay then release tail",
         {0, true, true},
         {0.05f, false, false},
         {0.05f, false, false},
         milliseconds(100),
         4410 + 2205,
         {{0, 0.5f}, {4410, 0.0f}, {6614, 0.0f}}},
        {"release alone",
         {0, true, true},
         {0, true, true},
         {0.01f, false, false},
         milliseconds(10),
         441 + 441,
         {{440, 0.5f}, {441, 0.5f}, {441 + 220, 0.5f * (1.0f - 220.0f / 441.0f)}}},
    };
    for (const Case& c : cases) {
        Sound sound = plain_sound({{"level", 1, 1, 0}});
        sound.attack = c.attack;
        sound.decay = c.decay;
        sound.release = c.release;
        Voice voice = level_voice(sound, c.duration);
        EXPECT_EQ(voice.total_duration(), common::frames_to_duration(c.frames)) << c.name;
        const std::vector<float> out = render_all(voice);
        ASSERT_EQ(out.size(), c.frames) << c.name;
        for (const auto& [frame, value] : c.samples)
            EXPECT_FLOAT_EQ(out[frame], value) << c.name << " frame " << frame;
    }
}

TEST(Voice, DecayAndReleaseTailIsSilentButFullLength) {
    Sound sound = plain_sound({{"level", 1, 1, 0}});
    sound.decay = {0.05f, true, true};
    sound.release = {0.1f, true, true};
    Voice voice = level_voice(sound, milliseconds(100));
    const std::vector<float> out = render_all(voice);
    ASSERT_EQ(out.size(), 4410u + 4410u);
    // The decay covers frames 2205 to 4409, so frame 4000 is still sounding. The release then
    // scales a decay gain that has reached 0, and the tail is silent.
    EXPECT_GT(out[4000], 0.0f);
    EXPECT_TRUE(std::all_of(out.begin() + 4410, out.end(), [](float s) { return s == 0.0f; }));
}

TEST(Voice, SustainedVoiceFadesAfterItsRelease) {
    struct Case {
        const char* name;
        float decay, release;
        std::size_t release_at;  // frames rendered before the release
        // The longest of the decay, the release and a minimum of 662 frames, which keeps even a
        // sound without either from stopping abruptly.
        std::size_t ramp;
    };
    const Case cases[] = {
        {"shortest fade", 0, 0, 100, 662},
        {"release time", 0, 0.1f, 50, 4410},
        {"decay time when longer", 0.2f, 0.1f, 10, 8820},
        {"released before the first frame", 0, 0, 0, 662},
    };
    for (const Case& c : cases) {
        Sound sound = plain_sound({{"level", 1, 1, 0}});
        sound.decay = {c.decay, false, false};
        sound.release = {c.release, false, false};
        auto [held, handle] = Voice::sustained(sound, 440.0f);
        Voice voice = std::move(held).with_tables(WaveTables{level_table()});
        EXPECT_EQ(voice.release_ramp_frames(), c.ramp) << c.name;
        EXPECT_FALSE(voice.total_duration()) << c.name;
        std::vector<float> before(c.release_at);
        ASSERT_EQ(voice.render(before), c.release_at) << c.name;
        // While the note is held, the decay does not run and the level stays at its full value.
        for (float s : before) ASSERT_EQ(s, 0.5f) << c.name;
        handle.release();
        const std::vector<float> after = render_all(voice);
        ASSERT_EQ(after.size(), c.ramp) << c.name;
        EXPECT_TRUE(voice.releasing()) << c.name;
        EXPECT_EQ(voice.release_start(), c.release_at) << c.name;
        EXPECT_EQ(after[0], 0.5f) << c.name;
        // A linear fade drops by 0.5 / ramp per frame, so the last sample must lie within two such
        // steps of silence.
        EXPECT_LT(after.back(), 0.5f * 2.0f / static_cast<float>(c.ramp)) << c.name;
        // Read backwards the samples must not fall, so forwards they never rise; equal neighbours
        // are allowed.
        EXPECT_TRUE(std::is_sorted(after.rbegin(), after.rend())) << c.name << ": fades down";
    }
}

TEST(Voice, SustainedVoiceFollowsItsHandle) {
    Sound sound = plain_sound({{"sine", 1, 1, 0}});
    auto [held, handle] = Voice::sustained(sound, 441.0f);
    Voice voice = std::move(held).with_tables(WaveTables{table_of("sine")});
    auto [reference_held, unused] = Voice::sustained(sound, 882.0f);
    Voice reference = std::move(reference_held).with_tables(WaveTables{table_of("sine")});

    // The pitch is a factor on the frequency, 2 turning 441 Hz into the reference's 882. Both
    // settings are made before the first render and must hold from the first frame, without a
    // glide.
    handle.set_pitch(2.0f);
    handle.set_gain(0.5f);
    std::vector<float> got(300);
    std::vector<float> want(300);
    ASSERT_EQ(voice.render(got), 300u);
    ASSERT_EQ(reference.render(want), 300u);
    // Halving a float of this size is exact, so the samples can be compared without a tolerance.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i] * 0.5f) << i;

    // A dropped handle does not release the voice.
    { synth::VoiceHandle dropped = handle; }
    EXPECT_EQ(voice.render(got), 300u);
}

TEST(Voice, StepsQuantiseTheCycle) {
    Sound sound = plain_sound({{"sine", 1, 1, 0}});
    sound.steps = 4;
    // 100 Hz: 441 frames per cycle.
    Voice voice = Voice(sound, 100.0f, milliseconds(10)).with_tables(WaveTables{table_of("sine")});
    const std::vector<float> out = render_all(voice);
    ASSERT_EQ(out.size(), 441u);
    const std::set<float> levels(out.begin(), out.end());
    // The steps read the sine at 0, 1/4, 1/2 and 3/4 of the cycle. Four levels are counted because
    // the read at the half does not come out as exactly 0.
    EXPECT_EQ(levels.size(), 4u);
    EXPECT_FLOAT_EQ(*levels.rbegin(), 0.5f);
    EXPECT_FLOAT_EQ(*levels.begin(), -0.5f);
}

TEST(Voice, WithoutTablesOnlyNoiseAndSweptPulsesSound) {
    // Tables missing or empty: silence.
    Sound tones = plain_sound({{"sine", 1, 1, 0}, {"saw", 2, 1, 0}});
    Voice bare(tones, 440.0f, milliseconds(10));
    // The harmonics add nothing without a table, but the note still has its full length.
    for (float s : render_all(bare)) ASSERT_EQ(s, 0.0f);
    Voice empty = Voice(tones, 440.0f, milliseconds(10)).with_tables(WaveTables{{}, {}});
    for (float s : render_all(empty)) ASSERT_EQ(s, 0.0f);

    // A pulse with a duty sweep needs no table: +-weight, high for the duty's share of a cycle.
    Sound pulse = plain_sound({{"square", 1, 1, 0.5f}});
    pulse.duty_sweep = 0.25f;
    Voice swept(pulse, 100.0f, milliseconds(10));
    const std::vector<float> out = render_all(swept);
    ASSERT_EQ(out.size(), 441u);
    // The note is one cycle long, so the place in the cycle and the progress of the sweep grow
    // together. The pulse is high until c reaches 0.5 + 0.25c, at two thirds of the note or about
    // 294 frames.
    const auto high = std::count(out.begin(), out.end(), 0.5f);
    const auto low = std::count(out.begin(), out.end(), -0.5f);
    EXPECT_EQ(high + low, 441);
    // The duty grows from 0.5 towards 0.75 over the note.
    EXPECT_GT(high, 441 / 2);
    EXPECT_LT(high, 441 * 3 / 4);

    // Noise needs no table either; the generator starts from the same seed for every voice.
    Sound noise;
    noise.noise = 1;
    Voice hiss(noise, 440.0f, milliseconds(1));
    const std::vector<float> first = render_all(hiss);
    // A millisecond is 44.1 frames, and the fraction is dropped.
    ASSERT_EQ(first.size(), 44u);
    // (0x0B719151 >> 16) / 32768 - 1, times the output's 0.5.
    EXPECT_EQ(first[0], -0.910614013671875f * 0.5f);
    EXPECT_EQ(first[1], -0.130645751953125f * 0.5f);
    Voice again(noise, 440.0f, milliseconds(1));
    EXPECT_EQ(render_all(again), first);
}

TEST(Voice, IdenticalNotesRenderIdentically) {
    for (const Recipe& r : recipes()) {
        // Both voices exist before either is rendered, so state shared between them would show as
        // a difference.
        Voice a = make_voice(r);
        Voice b = make_voice(r);
        const std::vector<float> x = render_all(a);
        const std::vector<float> y = render_all(b);
        ASSERT_EQ(x.size(), y.size());
        for (std::size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(same_bits(x[i], y[i])) << r.name;
    }
}

TEST(Voice, SourceFacts) {
    Sound sound = plain_sound({{"sine", 1, 1, 0}});
    sound.attack = {0.01f, true, true};
    sound.release = {0.5f, true, true};
    const Voice voice(sound, 440.0f, milliseconds(1500));
    EXPECT_EQ(voice.channels(), 1u);
    EXPECT_EQ(voice.sample_rate(), 44100u);
    // The release is added to the note, 1.5 s + 0.5 s, while the attack lies inside it and adds
    // nothing.
    EXPECT_EQ(voice.total_duration(), std::chrono::seconds(2));
    EXPECT_EQ(voice.duration_frames(), 66150u);
    EXPECT_EQ(voice.attack_frames(), 441u);
    EXPECT_EQ(voice.release_frames(), 22050u);
    // A voice given no curves holds single points at 0, with the frequency as pitch and 1 as
    // volume; make_literal relies on the same defaults.
    EXPECT_EQ(voice.pitch_points(), (std::vector<WavePoint>{{0, 440.0f, false, false}}));
    EXPECT_EQ(voice.volume_points(), (std::vector<WavePoint>{{0, 1.0f, false, false}}));
    EXPECT_TRUE(voice.wave_tables().empty());
    EXPECT_FALSE(voice.is_sustained());
}

}  // namespace
