#pragma once
// The recipe of an instrument: an oscillator sum with envelopes and modulation, a sampler
// (audio files mapped to pitch ranges) or a voice preset of the formant synthesiser.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/song/renames.hpp"

namespace song::sound {

// One oscillator of a recipe.
struct Harmonic {
    // A document wave or a built-in waveform name.
    std::string wave;
    // Frequency multiple of the note's frequency.
    float multiplier = 1;
    float weight = 1;
    // Pulse width 0..1; 0 uses the wave itself.
    float duty = 0;

    bool operator==(const Harmonic&) const = default;
};

// Vibrato or tremolo.
struct Modulation {
    // Wave name; empty means the renderer's default, "sine".
    std::string wave;
    float rate = 0;  // Hz
    float depth = 0;

    bool operator==(const Modulation&) const = default;
};

// An audio file played for the pitches `low` .. `high` (steps, inclusive). A zone written
// without a range spans minus to plus infinity.
struct SampleZone {
    // Relative to the document's directory when not absolute.
    std::string path;
    float low = -std::numeric_limits<float>::infinity();
    float high = std::numeric_limits<float>::infinity();

    // Whether the zone was written without a range.
    bool covers_all() const {
        return low == -std::numeric_limits<float>::infinity() &&
               high == std::numeric_limits<float>::infinity();
    }

    bool operator==(const SampleZone&) const = default;
};

// The voice parameters a sound may set, in their fixed order.
enum class VoiceParam : std::uint8_t {
    FormantShift = 0,
    Tilt = 1,
    Breathiness = 2,
    Vibrato = 3,
};

// "formant-shift", "tilt", "breathiness" or "vibrato".
std::string_view voice_param_name(VoiceParam kind);

struct VoiceOverride {
    VoiceParam kind = VoiceParam::FormantShift;
    float value = 0;

    bool operator==(const VoiceOverride&) const = default;
};

// A time in seconds with the shape of the fade it times (default "ease").
struct CurvedTime {
    float time = 0;
    bool ease_in = true;
    bool ease_out = true;

    bool operator==(const CurvedTime&) const = default;
};

// The most singers a voice sound's ensemble may have: each sings the whole phrase, so the count
// multiplies the work of singing.
inline constexpr std::size_t max_ensemble = 100;

struct Sound {
    std::vector<Harmonic> harmonics;
    Modulation vibrato;
    Modulation tremolo;
    // Sampler zones; a sound with zones is a sampler.
    std::vector<SampleZone> samples;
    // Arpeggio offsets in semitones and steps per second.
    std::vector<float> arpeggio;
    float arpeggio_rate = 0;
    // Voice preset name; a sound that names one is a voice sound.
    std::string voice;
    std::vector<VoiceOverride> voice_params;
    // Number of singers, at most `max_ensemble`.
    std::size_t ensemble = 0;
    CurvedTime attack;
    CurvedTime decay;
    CurvedTime release;
    CurvedTime filter_env_time;
    float slide_amount = 0;  // semitones
    float slide_time = 0;    // seconds
    float distortion = 0;
    float sustain = 1;
    float noise = 0;
    float volume = 1;
    // Phase quantisation; 0 = off.
    std::uint32_t steps = 0;
    float detune = 0;
    float vol_jitter = 0;
    // Low-pass cutoff in Hz (0 = no filter) and the Hz added at the start of its envelope.
    float filter_cutoff = 0;
    float filter_env_amount = 0;
    float duty_sweep = 0;

    bool is_voice() const { return !voice.empty(); }
    bool is_sampler() const { return !samples.empty(); }

    // Applies the renames to each harmonic's wave name (the only references to other items).
    void rename_references(const Renames& renames);

    bool operator==(const Sound&) const = default;
};

}  // namespace song::sound
