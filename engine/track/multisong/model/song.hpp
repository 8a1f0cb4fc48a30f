#pragma once
// One playable arrangement: the layers that play, its tempo, length and time signature, its
// markers, parameters and jumps.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/song/renames.hpp"
#include "engine/track/multisong/model/jump.hpp"

namespace track::multisong {

// A named beat of a song.
struct Marker {
    std::string name;
    float beat = 0;

    bool operator==(const Marker&) const = default;
};

// The tempo follows a song parameter times a scale.
struct TempoBinding {
    std::string param;
    float scale = 1;

    bool operator==(const TempoBinding&) const = default;
};

struct Song {
    // Names of the layers that play, in written order.
    std::vector<std::string> layers;
    // Jumps without a position of their own.
    std::vector<Jump> jumps;
    // Jumps at a beat or a marker.
    std::vector<JumpAt> jump_ats;
    // Sorted by beat; no two share a name.
    std::vector<Marker> markers;
    // Beats per minute at beat 0.
    float tempo = 120;
    // End tempo divided by start tempo.
    float end_ratio = 1;
    std::optional<TempoBinding> tempo_binding;
    // Length in beats; when absent it follows from the layers' content.
    std::optional<float> length;
    // Time signature.
    std::uint32_t beats_per_bar = 4;
    std::uint32_t beat_unit = 4;
    // Song parameters and their default values, ordered by name.
    std::map<std::string, float> params;
    // Seed of the song's random draws.
    std::optional<std::uint32_t> seed;

    // Applies the renames to every layer name and to every jump's target and transition.
    void rename_references(const song::Renames& renames);

    bool operator==(const Song&) const = default;
};

}  // namespace track::multisong
