#pragma once
// A converted MIDI file as the program the player plays: written out as canonical track text and
// loaded from that one in-memory source, as any track document would be.

#include <expected>
#include <filesystem>
#include <string_view>

#include "engine/track/graph/song_program.hpp"
#include "engine/track/multisong/track_sections.hpp"
#include "sectioned/parse_error.hpp"

namespace track::midi {

// The name of the in-memory source a converted file is loaded from.
inline constexpr std::string_view converted_source_name = "midi.track";

// Writes the document out and loads it with `SongProgram::from_sources` as "midi.track".
std::expected<SongProgram, sectioned::ParseError> program_from_converted(
    const multisong::TrackDocument& document);

// Whether the path's extension is "mid" or "midi" in any letter case.
bool is_midi_path(const std::filesystem::path& path);

}  // namespace track::midi
