#pragma once
// The indented lines after a motif or sub-layer placement: "note <index> <fields>" overrides one
// placed note, "trim <from> <count>" limits which notes are placed.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/song/note_override.hpp"
#include "engine/song/placement.hpp"
#include "engine/track/format/parse_error.hpp"

namespace track::format::clips {

// An unsigned decimal index with an optional leading "+"; "invalid index for {what}: '{token}'".
std::expected<std::size_t, ParseError> parse_index(std::string_view token, std::size_t line,
                                                   std::string_view what);

// Appends a note override to `overrides` or replaces `trim`. `line` is the text without its
// indentation.
std::expected<void, ParseError> apply_placement_override(
    std::vector<song::note::NoteOverride>& overrides, std::optional<song::note::Trim>& trim,
    std::string_view line, std::size_t line_number);

std::expected<void, ParseError> apply_motif_override(song::note::MotifInstance& placement,
                                                     std::string_view line,
                                                     std::size_t line_number);
std::expected<void, ParseError> apply_subtrack_override(song::note::SubtrackInstance& placement,
                                                        std::string_view line,
                                                        std::size_t line_number);

}  // namespace track::format::clips
