#pragma once
// What the player shows the desktop's media controls: a plain snapshot that the window thread
// builds after a frame and hands to MediaControls::publish. Positions and lengths are whole
// microseconds, the unit of the media-player bus interface.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::mpris {

enum class PlaybackStatus { playing, paused, stopped };

// The "PlaybackStatus" text of a status: "Playing", "Paused" or "Stopped".
const char* status_name(PlaybackStatus status);

// The track id clients see while nothing is loaded.
inline constexpr const char* no_track = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

struct TrackMetadata {
    std::string track_id = no_track;  // a D-Bus object path, new for every loaded file
    std::optional<std::int64_t> length_us;
    std::optional<std::string> title;
    std::vector<std::string> artists;
    std::optional<std::filesystem::path> file;  // absolute; offered as a file:// URL

    bool operator==(const TrackMetadata&) const = default;
};

struct PlayerState {
    PlaybackStatus status = PlaybackStatus::stopped;
    TrackMetadata metadata;
    std::int64_t position_us = 0;  // at the moment of publishing
    // Seeks the player has made so far: a change tells a jump of the position from its run.
    std::uint64_t seeks = 0;
    double volume = 1.0;
    double rate = 1.0;
    bool shuffle = false;
    bool can_play = false;
    bool can_pause = false;
    bool can_seek = false;
    bool can_go_next = false;
    bool can_go_previous = false;

    bool operator==(const PlayerState&) const = default;
};

}  // namespace platform::mpris
