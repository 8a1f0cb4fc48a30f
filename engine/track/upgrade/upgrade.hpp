#pragma once
// Rewrites a document parsed from the syntax before 0.20 into today's model, so that writing it
// gives current track text: one-line sounds in the '# Sounds' preamble become '##' blocks, and
// song directives at the top of the file become a song of their own.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/track/multisong/track_sections.hpp"
#include "sectioned/parse_error.hpp"

namespace track::upgrade {

// True when the document was changed, false when there was nothing to upgrade. `song_name`
// names the song built from top-of-file directives. Documents older than 0.13 (a heading that
// carries its item's name) are refused. On failure the document may be partly changed.
std::expected<bool, sectioned::ParseError> upgrade_pre_0_20(multisong::TrackDocument& document,
                                                            std::string_view song_name);

// The body lines of one old one-line sound from the text after its colon: its comma-separated
// entries, trimmed, empty ones left out, each made a line by `sound_entry_line`.
std::vector<std::string> upgrade_sound_lines(std::string_view entries);

// A setting entry ("decay 0.25 ease-out") becomes its '@' directive; a harmonic ("sine 1") stays.
std::string sound_entry_line(std::string_view entry);

}  // namespace track::upgrade
