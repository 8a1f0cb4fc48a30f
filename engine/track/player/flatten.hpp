#pragma once
// Flattening a layer: its own notes, the notes of its motif placements and of its sub-layer
// placements (recursively), each with the placement's selection, overrides, sound, offsets and
// tuning applied, as one list of notes counted from beat 0 of the song.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/song/layer.hpp"
#include "engine/song/note.hpp"
#include "engine/song/placement.hpp"
#include "engine/song/tuning.hpp"
#include "engine/track/player/player_error.hpp"
#include "engine/track/player/sound_bank.hpp"

namespace track::player {

// Twelve equal steps to the octave: the tuning of layers that name none (or an unknown one).
const song::Tuning& default_tuning();

// How a placed note is tuned: the tuning (owned by the bank, or `default_tuning`) and the
// frequency of pitch 0 in Hz.
struct Voicing {
    const song::Tuning* tuning = nullptr;
    float root = 440;
};

struct PlacedNote {
    song::note::Note note;
    Voicing voicing;
};

// Which notes of a placed list are placed, and the changes made to them.
struct Selection {
    std::optional<song::note::Trim> trim;
    std::span<const song::note::NoteOverride> overrides;
};

// The most notes and placements one layer may expand into; a document whose sub-layers place
// each other many times over fails instead of filling memory.
inline constexpr std::size_t max_placed_items = 2'000'000;

// The most curve points (pitch path, volume curve, each times its repeat count, and chord steps)
// the notes one layer places may hold together: each placed note carries its own copy, so a long
// curve placed many times would otherwise fill memory.
inline constexpr std::size_t max_placed_points = 8'000'000;

// Sub-layers placed within one another at most below one layer: the expansion recurses per level,
// so a long chain of layers would otherwise exhaust a render thread's stack.
inline constexpr std::size_t max_subtrack_depth = 256;

// Appends the placed notes of `layer`, placed at `start_offset` beats and `pitch_offset` steps.
// `selection` applies to the layer's own notes (a sub-layer placement's trim and overrides).
// `path` holds the names of the sub-layers being expanded; it is restored before returning. Fails
// with "unknown motif", "unknown layer", "cyclic subtrack", when the layer expands into more
// than `max_placed_items` notes and placements or `max_placed_points` curve points, or nests
// sub-layers more than `max_subtrack_depth` deep.
std::expected<void, PlayerError> flatten_into(const song::note::Layer& layer, float start_offset,
                                              float pitch_offset,
                                              std::optional<std::string_view> sound_override,
                                              const song::Tuning& tuning, float root,
                                              std::vector<std::string>& path, const SoundBank& bank,
                                              std::vector<PlacedNote>& out,
                                              const Selection& selection = {});

}  // namespace track::player
