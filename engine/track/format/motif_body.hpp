#pragma once
// The body of a "## name" block under "# Motifs": one motif note per line, each optionally
// followed by indented "pitch"/"volume" curve lines.

#include <expected>
#include <span>
#include <string>

#include "engine/track/multisong/model/motif.hpp"
#include "sectioned/parse_error.hpp"

namespace track::format {

// Notes keep their written order. An error is a sectioned SectionAt at the line counted from 1
// at the block's first body line, around a track::format::ParseError or a
// multisong::motif::MotifBodyError.
std::expected<multisong::Motif, sectioned::ParseError> parse_motif(
    std::span<const std::string> lines);

}  // namespace track::format
