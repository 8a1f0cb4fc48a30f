#pragma once
// The body of a "## name" block under "# Songs": one "@" directive per line.

#include <expected>
#include <span>
#include <string>

#include "engine/track/multisong/model/song.hpp"
#include "sectioned/parse_error.hpp"

namespace track::format {

// Reads the block's own body lines into a song. An error is a sectioned Section error around a
// track::format::ParseError::Line whose line counts from 1 at the block's first body line (a
// song body's errors are not shifted to the file line).
std::expected<multisong::Song, sectioned::ParseError> parse_song(
    std::span<const std::string> lines);

}  // namespace track::format
