#pragma once
// The deterministic random variation of a note: a short sequence of draws in -1..1 from a 32-bit
// seed, so that the same note of the same sound varies the same way on every render.

#include <cstdint>

namespace synth {

class Variation {
public:
    explicit Variation(std::uint32_t seed) : state_(seed) {}

    // The next draw in -1..1; the hashed word becomes the state for the draw after it.
    float draw();

    std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_;
};

// A note's two draws: the pitch offset (first draw times `detune`) and the gain
// (1 + second draw times `vol_jitter`, one fused multiply-add).
struct NoteVariation {
    float pitch_offset = 0;
    float gain = 1;
};
NoteVariation note_variation(std::uint32_t seed, float detune, float vol_jitter);

}  // namespace synth
