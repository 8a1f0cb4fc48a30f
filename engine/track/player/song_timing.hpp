#pragma once
// The song-level questions the player asks: where a song ends, which layers it plays, and which
// subtitle shows at a beat.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/song/layer.hpp"
#include "engine/song/tempo.hpp"
#include "engine/track/multisong/model/song.hpp"
#include "engine/track/multisong/model/subtitle.hpp"
#include "engine/track/multisong/track_sections.hpp"
#include "engine/track/player/player_error.hpp"

namespace track::player {

// The frame at `beats`: max(0, seconds) times the frame rate, saturated.
std::uint64_t song_end_frame(const song::Tempo& tempo, float beats);

// Copies of the song's layers in its order, each carrying the name the song gives it (so that
// messages can name it); "unknown layer" for a name the document lacks.
std::expected<std::vector<song::note::Layer>, PlayerError> resolve_layers(
    const multisong::TrackSections& sections, const multisong::Song& song);

// The text of the last subtitle (in list order) that starts at or before `beat`; none when there
// is none or its text is empty.
std::optional<std::string> active_subtitle(const multisong::SubtitleTrack& subtitles, float beat);

}  // namespace track::player
