#pragma once
// Folding of repeated phrases of a track into motifs: windows of 16 down to 4 consecutive notes
// that recur later in the track, shifted in time or transposed, become one motif placed once per
// occurrence.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/song/note.hpp"
#include "engine/song/placement.hpp"
#include "engine/track/multisong/model/motif.hpp"

namespace track::midi {

// Tracks with fewer or more notes are not searched (the search is quadratic or worse).
inline constexpr std::size_t motif_search_min_notes = 8;
inline constexpr std::size_t motif_search_max_notes = 1500;

struct FoldedTrack {
    // The notes left outside every motif, in their order.
    std::vector<song::note::Note> notes;
    // The placements, sorted by start (stable).
    std::vector<song::note::MotifInstance> placements;
    // The motifs found, named "midi_track{t}_motif{m}" (or "midi_track{t}_ch{c}_motif{m}"), in
    // the order found.
    std::vector<std::pair<std::string, multisong::Motif>> motifs;
};

// `notes` must be sorted by start. With n notes (8 to 1500), window sizes w = min(16, n / 2)
// down to 4 are tried in turn; for each, windows of free notes are scanned from the start, and a
// window that recurs later (non-overlapping windows of free notes whose notes match one by one in
// everything but start and pitch, which match relative to the window's first note) becomes
// motif m of track `track_number` (counted from 1; with `channel`, of that channel of the track,
// counted from 1 in the name), placed at every occurrence with the sound,
// start and pitch (as transpose) of the occurrence's first note. Only windows whose notes share
// one sound are folded, since a placement plays every note with one sound.
FoldedTrack fold_motifs(std::vector<song::note::Note> notes, std::size_t track_number,
                        std::optional<std::uint8_t> channel = std::nullopt);

}  // namespace track::midi
