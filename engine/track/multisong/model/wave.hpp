#pragma once
// A user-drawn single-cycle waveform given as vertices.

#include <vector>

#include "engine/song/curve.hpp"

namespace track::multisong {

struct Wave {
    // In source order, x non-decreasing within 0..1; read as a periodic curve.
    std::vector<song::WavePoint> points;

    bool operator==(const Wave&) const = default;
};

}  // namespace track::multisong
