#include "engine/track/midi/drum_kit.hpp"

#include <array>
#include <cstddef>

namespace track::midi {
namespace {

constexpr std::uint8_t first_key = 35;

// Keys 35 to 81 in order. The library's kick and tom are sines that slide down onto their pitch,
// where their energy peaks: the kick sits where the hand-written songs play it (-36, 55 Hz) and
// the six toms climb 3 steps a key from about 70 Hz to 165 Hz.
constexpr std::array<DrumHit, 47> kit = {{
    {"kick", -38, 0.3f},          // 35 acoustic bass drum
    {"kick", -36, 0.3f},          // 36 bass drum
    {"rim", 0, 0.1f},             // 37 side stick
    {"snare", -10, 0.25f},        // 38 acoustic snare
    {"clap", -5, 0.2f},           // 39 hand clap
    {"snare", -8, 0.25f},         // 40 electric snare
    {"tom", -32, 0.45f},          // 41 low floor tom
    {"hihat", 0, 0.08f},          // 42 closed hi-hat
    {"tom", -29, 0.45f},          // 43 high floor tom
    {"hihat", -2, 0.08f},         // 44 pedal hi-hat
    {"tom", -26, 0.4f},           // 45 low tom
    {"openhat", 0, 0.5f},         // 46 open hi-hat
    {"tom", -23, 0.4f},           // 47 low-mid tom
    {"tom", -20, 0.35f},          // 48 high-mid tom
    {"openhat", -3, 1.5f, true},  // 49 crash cymbal
    {"tom", -17, 0.35f},          // 50 high tom
    {"openhat", 3, 1.0f, true},   // 51 ride cymbal
    {"openhat", -6, 1.2f, true},  // 52 chinese cymbal
    {"rim", 5, 0.1f},             // 53 ride bell
    {"hihat", 5, 0.15f},          // 54 tambourine
    {"openhat", 2, 0.8f, true},   // 55 splash cymbal
    {"rim", 4, 0.15f},            // 56 cowbell
    {"openhat", -1, 1.5f, true},  // 57 crash cymbal 2
    {"rim", 0, 0.4f},             // 58 vibraslap
    {"openhat", 5, 1.0f, true},   // 59 ride cymbal 2
    {"tom", -10, 0.2f},           // 60 high bongo
    {"tom", -14, 0.2f},           // 61 low bongo
    {"tom", -17, 0.15f},          // 62 mute high conga
    {"tom", -17, 0.3f},           // 63 open high conga
    {"tom", -22, 0.3f},           // 64 low conga
    {"rim", -5, 0.15f},           // 65 high timbale
    {"rim", -10, 0.15f},          // 66 low timbale
    {"rim", 10, 0.15f},           // 67 high agogo
    {"rim", 5, 0.15f},            // 68 low agogo
    {"hihat", 3, 0.1f},           // 69 cabasa
    {"hihat", 5, 0.08f},          // 70 maracas
    {"hihat", 0, 0.1f},           // 71 short whistle
    {"hihat", 0, 0.3f},           // 72 long whistle
    {"hihat", 0, 0.1f},           // 73 short guiro
    {"hihat", 0, 0.3f},           // 74 long guiro
    {"rim", 8, 0.1f},             // 75 claves
    {"rim", 6, 0.1f},             // 76 high wood block
    {"rim", 2, 0.1f},             // 77 low wood block
    {"tom", -8, 0.15f},           // 78 mute cuica
    {"tom", -8, 0.3f},            // 79 open cuica
    {"openhat", 12, 0.1f},        // 80 mute triangle
    {"openhat", 12, 1.0f, true},  // 81 open triangle
}};

constexpr DrumHit outside_kit = {"hihat", 0, 0.1f};

}  // namespace

DrumHit drum_hit(std::uint8_t key) {
    if (key < first_key) return outside_kit;
    const auto index = static_cast<std::size_t>(key - first_key);
    return index < kit.size() ? kit[index] : outside_kit;
}

}  // namespace track::midi
