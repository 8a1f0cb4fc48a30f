#pragma once
// One note of a sung phrase as the layer renderer hands it on: its words, its pitch as a
// frequency curve, its loudness and where it lies in the song.

#include <string>
#include <vector>

#include "engine/song/curve.hpp"

namespace track::speech {

struct PhraseNote {
    // The words of the note.
    std::string text;
    // The pitch curve: x 0..1 over the note, y in Hz (a single point for a flat note).
    std::vector<song::WavePoint> frequency;
    // Gain over the note (x 0..1); empty = constant.
    std::vector<song::WavePoint> volume_curve;
    // Seconds from the start of the song.
    float start = 0;
    // Seconds.
    float duration = 0;
    float volume = 1;
    // The text continues the previous note's word.
    bool text_apostrophe = false;

    friend bool operator==(const PhraseNote&, const PhraseNote&) = default;
};

}  // namespace track::speech
