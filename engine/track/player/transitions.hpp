#pragma once
// Motifs played over the mix: transitions (the `via` of a jump) and stingers. Each is rendered
// as a one-layer song holding just the motif, then laid over the mixer at a chosen frame.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/song/tempo.hpp"
#include "engine/track/player/player_error.hpp"
#include "engine/track/player/sound_bank.hpp"

namespace track::player {

// Where a stinger lands: at once, on the next beat, or on the next bar.
enum class StingerAlignment : std::uint8_t {
    Immediate = 0,
    NextBeat = 1,
    NextBar = 2,
};

// The motif played by `sound` from beat 0, `transpose` steps up, rendered in `tempo` as an
// interleaved stereo buffer (empty when it sounds nothing). An allocation that fails gives "out of
// memory while rendering motif '{motif}'".
std::expected<std::vector<float>, PlayerError> render_motif(
    const SoundBank& bank, const std::string& motif, const std::string& sound,
    const song::Tempo& tempo, const std::optional<std::filesystem::path>& base_directory,
    float transpose = 0.0f);

// The mixer frame a stinger starts at when asked for at mixer frame `position`: `position`
// itself, or the first beat (bar of `beats_per_bar` beats) strictly after it.
std::uint64_t stinger_start_frame(std::uint64_t position, const song::Tempo& tempo,
                                  StingerAlignment alignment, float beats_per_bar);

}  // namespace track::player
