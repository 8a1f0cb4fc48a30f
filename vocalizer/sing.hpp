#pragma once
// A phrase of phonemes sung as one continuous signal: one glottal source runs through the whole
// phrase, and every filter and mixing weight glides from each phoneme's target to the next across
// their boundary, with stop bursts and the breath after a voiceless stop.

#include <cstddef>
#include <span>
#include <vector>

#include "vocalizer/sung_note.hpp"
#include "vocalizer/voice.hpp"

namespace vocalizer::sing {

// Mono samples: each note lasts the whole samples of its duration (none for 0 or less) and follows
// the one before without gap or overlap. The voice is clamped first. The result fades in over
// 12 ms and out over 20 ms and peaks at 0.9 unless it is silent. A stop too short to hold two
// samples has no burst.
std::vector<float> sing(std::span<const Note> notes, const Voice& voice, float sample_rate);

// The number of samples `sing` makes of the notes, without singing them.
std::size_t sung_length(std::span<const Note> notes, float sample_rate);

}  // namespace vocalizer::sing
