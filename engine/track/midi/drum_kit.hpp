#pragma once
// How each General MIDI drum key (channel 10) plays on the library's percussion: its sound, the
// pitch that puts that sound in the drum's register, and how long the hit rings.

#include <cstdint>
#include <string_view>

namespace track::midi {

struct DrumHit {
    std::string_view sound;
    // Steps from A4, as note pitches are.
    float pitch = 0;
    // Seconds the hit sounds, whatever the length of the key in the file.
    float seconds = 0;
    // Cymbals ring out: their level falls to nothing over the hit instead of holding.
    bool rings_out = false;

    bool operator==(const DrumHit&) const = default;
};

// The hit of any key byte; keys outside the kit (below 35, above 81) play a short "hihat".
DrumHit drum_hit(std::uint8_t key);

}  // namespace track::midi
