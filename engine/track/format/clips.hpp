#pragma once
// The lines that put sound into a layer or motif: note lines ("sound start pitch duration
// [options]"), motif placements ("motif name start sound [options]"), sub-layer placements
// ("subtrack name start [sound] [options]") and motif notes ("start pitch duration [options]").

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "engine/song/layer.hpp"
#include "engine/song/note.hpp"
#include "engine/song/placement.hpp"
#include "engine/track/format/parse_error.hpp"

namespace track::format::clips {

// What a non-directive, non-indented layer line is.
using TrackLine =
    std::variant<song::note::Note, song::note::MotifInstance, song::note::SubtrackInstance>;

// Which of the layer's lists a line went to.
enum class ClipKind { Motif, Note, Subtrack };

// The message for a note line whose sound is an audio file name.
std::string audio_clip_message(std::string_view name);

// `line` is trimmed. "motif" and "subtrack" as the first token always start a placement.
std::expected<TrackLine, ParseError> parse_track_line(std::string_view line,
                                                      std::size_t line_number);

// Parses the line and appends it to the layer's notes, motifs or subtracks.
std::expected<ClipKind, ParseError> add_clip_line(song::note::Layer& layer, std::string_view line,
                                                  std::size_t line_number);

// A note of a motif body: no sound, the placement names it.
std::expected<song::note::Note, ParseError> parse_motif_note(std::string_view line,
                                                             std::size_t line_number);

}  // namespace track::format::clips
