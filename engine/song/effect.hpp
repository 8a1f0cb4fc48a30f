#pragma once
// One stage of a layer's effect chain.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace song::note {

namespace effect {

struct Lowpass {
    float cutoff = 0;  // Hz
    bool operator==(const Lowpass&) const = default;
};

struct Highpass {
    float cutoff = 0;  // Hz
    bool operator==(const Highpass&) const = default;
};

// A low-pass whose cutoff follows a song parameter between two cutoffs.
struct LowpassParam {
    std::string param;
    float min_cutoff = 0;
    float max_cutoff = 0;
    bool operator==(const LowpassParam&) const = default;
};

struct HighpassParam {
    std::string param;
    float min_cutoff = 0;
    float max_cutoff = 0;
    bool operator==(const HighpassParam&) const = default;
};

struct Echo {
    float delay = 0;  // seconds
    float feedback = 0;
    float mix = 0;
    bool operator==(const Echo&) const = default;
};

struct Tremolo {
    float rate = 0;  // Hz
    float depth = 0;
    bool operator==(const Tremolo&) const = default;
};

struct Bitcrusher {
    std::uint8_t bits = 16;
    bool operator==(const Bitcrusher&) const = default;
};

struct Compressor {
    float threshold = 1;
    float ratio = 1;
    float attack = 0.005f;  // seconds
    float release = 0.1f;   // seconds
    bool operator==(const Compressor&) const = default;
};

struct Eq {
    float low_db = 0;
    float high_db = 0;
    float low_freq = 300;    // Hz
    float high_freq = 3000;  // Hz
    bool operator==(const Eq&) const = default;
};

// An echo whose delay is counted in beats of the song.
struct DelaySync {
    float beats = 0;
    float feedback = 0;
    float mix = 0;
    bool operator==(const DelaySync&) const = default;
};

struct Reverb {
    float room_size = 0.5f;
    float decay = 0.7f;
    float mix = 0.4f;
    float predelay = 0.01f;  // seconds
    bool operator==(const Reverb&) const = default;
};

// A reverb that takes its settings from the document's reverb preset of this name when the layer
// is rendered.
struct PresetReverb {
    std::string name;
    bool operator==(const PresetReverb&) const = default;
};

}  // namespace effect

using Effect =
    std::variant<effect::Lowpass, effect::Highpass, effect::LowpassParam, effect::HighpassParam,
                 effect::Echo, effect::Tremolo, effect::Bitcrusher, effect::Compressor, effect::Eq,
                 effect::DelaySync, effect::Reverb, effect::PresetReverb>;

// The keyword an effect is written with: "lowpass", "lowpass param", ..., "reverb" (also for a
// preset reverb).
std::string_view effect_keyword(const Effect& effect);

}  // namespace song::note
