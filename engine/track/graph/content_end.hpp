#pragma once
// Where the content of a layer ends, following its motif and sub-layer placements, and the length
// of a song that follows from it. Shared by the program queries and the renderer.

#include <span>
#include <string>
#include <vector>

#include "engine/song/layer.hpp"
#include "engine/track/multisong/model/motif.hpp"
#include "engine/track/multisong/model/song.hpp"
#include "engine/track/multisong/track_sections.hpp"

namespace track {

// The largest end (start + duration) of the motif's notes, at least 0; NaN ends are ignored.
float motif_content_end(const multisong::Motif& motif);

// The largest of 0, the ends of the layer's notes, of its motif placements (start + the motif's
// content end; 0 for a motif the document lacks) and of its sub-layer placements (start + the
// placed layer's content end, computed with its name pushed on `path`). A placement whose layer
// is on `path`, or that names no layer, adds nothing. NaN operands are ignored by every maximum.
// `path` is restored before returning.
float layer_content_end_recursive(const multisong::TrackSections& sections,
                                  const song::note::Layer& layer, std::vector<std::string>& path);

// The song's explicit length when it has one, else the largest content end of `layers` (each
// started with an empty path), at least 0. In beats.
float song_length(const multisong::TrackSections& sections, const multisong::Song& song,
                  std::span<const song::note::Layer* const> layers);

}  // namespace track
