#pragma once
// Level metering: what the mixer publishes per metering window (Meter), what readers get back
// (Levels), and the running sums the mixer keeps while a window fills (Accumulator).

#include "common/atomic_f32.hpp"

namespace track::mixer {

// Peak and RMS of one metering window, as a plain value.
struct Levels {
    float peak = 0.0f;
    float rms = 0.0f;

    bool operator==(const Levels&) const = default;
};

// The published levels of one slot or of the output. The two words are stored separately, so a
// reader may see the peak of one window with the RMS of the next.
struct Meter {
    common::AtomicF32 peak;
    common::AtomicF32 rms;

    Levels load() const noexcept { return {peak.load(), rms.load()}; }
    void store(Levels levels) noexcept {
        peak.store(levels.peak);
        rms.store(levels.rms);
    }
};

// Running peak and sum of squares of one slot over the current metering window.
struct Accumulator {
    float peak = 0.0f;
    float sum_squares = 0.0f;
};

}  // namespace track::mixer
