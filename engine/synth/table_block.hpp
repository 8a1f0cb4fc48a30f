#pragma once
// One table harmonic of a voice over a block of frames. The frames are independent of each other,
// so the block is computed several frames at a time where the processor allows, with the same
// arithmetic per frame as `table_sample`.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace synth {

// A wave table with each entry paired with its successor (the last with entry 0): the two floats
// of pair i share one 64-bit word, entry i first in memory.
std::vector<double> pair_table(std::span<const float> table);

struct TableHarmonic {
    std::span<const float> table;
    const double* pairs = nullptr;  // pair_table(table)
    float multiplier = 1;
    float weight = 1;
    std::uint32_t steps = 0;  // phase quantisation; 0 = off
    float offset = 0;         // added to each multiplied phase
};

// For each frame i: theta = multiplier * phases[i] + offset, quantised to `steps` levels per cycle
// when steps is not 0; sums[i] += weight * table_sample(table, theta). The table must not be empty.
void add_table_harmonic(const TableHarmonic& harmonic, std::span<const float> phases,
                        std::span<float> sums);
// The same, one frame at a time without processor-specific instructions.
void add_table_harmonic_portable(const TableHarmonic& harmonic, std::span<const float> phases,
                                 std::span<float> sums);

// Phase quantisation: floor(theta / 2pi * steps) / steps * 2pi.
float quantise_phase(float theta, float steps);

}  // namespace synth
