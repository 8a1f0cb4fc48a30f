#pragma once
// The frequency and gain curves of a note's voice (x = fraction of the note's held duration).

#include <cstdint>
#include <vector>

#include "engine/song/curve.hpp"
#include "engine/song/note.hpp"
#include "engine/song/tuning.hpp"

namespace track::player {

// With a count above 1, the points repeated that many times, squeezed into equal parts of 0..1;
// otherwise a copy.
std::vector<song::WavePoint> repeat_envelope(const std::vector<song::WavePoint>& points,
                                             std::uint32_t count);

// The note's pitch curve (repeated `pitch_repeat` times) as frequencies in Hz: each point at
// root * ratio(pitch + y + offset). A flat note gives the single point of its pitch.
std::vector<song::WavePoint> frequency_envelope(const song::note::Note& note,
                                                const song::Tuning& tuning, float root,
                                                float offset);

// The note's volume curve (repeated `volume_repeat` times) times its volume and `gain`; without a
// curve the single point gain * volume.
std::vector<song::WavePoint> volume_envelope(const song::note::Note& note, float gain);

}  // namespace track::player
