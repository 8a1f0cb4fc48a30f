#pragma once
// A tempo that changes linearly with the beat, and the conversion between beats and seconds that
// every part of the engine goes through.

namespace song {

struct Tempo {
    // Beats per minute at beat 0.
    float bpm = 120;
    // Tempo at beat `span` divided by `bpm`; 1 keeps the tempo constant.
    float end_ratio = 1;
    // Beats over which the tempo moves from `bpm` to `bpm` * `end_ratio`; the line continues past
    // it.
    float span = 0;

    // Seconds from beat 0 to `beat`.
    float seconds_at(float beat) const;
    // Seconds from beat `from` to beat `from` + `length`.
    float span_seconds(float from, float length) const;
    // The beat reached after `seconds`: the inverse of `seconds_at`.
    float beat_at(float seconds) const;

    bool operator==(const Tempo&) const = default;
};

}  // namespace song
