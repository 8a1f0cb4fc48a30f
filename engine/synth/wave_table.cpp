/*
 * Builds single pulse cycles as plain sample tables.
 */
#include "engine/synth/wave_table.hpp"

namespace synth {

WaveTable pulse_table(float duty, std::size_t size) {
    WaveTable table(size);
    // With duty 0.25 and size 256, entries 0 to 63 are high.
    for (std::size_t i = 0; i < size; ++i)
        table[i] = static_cast<float>(i) / static_cast<float>(size) < duty ? 1.0f : -1.0f;
    return table;
}

}  // namespace synth
