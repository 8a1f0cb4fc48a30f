#pragma once
// What the desktop's media controls are shown of the player: the window's own view of App (its
// title, progress bar and enabled buttons) as a state for the bus adapter.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "platform/mpris/player_state.hpp"
#include "sectioned/meta.hpp"

namespace app {

// The object path that names the `load`th loaded file to the desktop: a new one for every load,
// also of the same file again.
std::string track_object_path(std::uint64_t load);

// The track's description: the title and author of a track document's Meta block, else the file
// name as the title and no artist; the file made absolute; the length in seconds when known.
platform::mpris::TrackMetadata track_metadata(std::string track_id,
                                              const std::filesystem::path& file,
                                              const sectioned::Meta& meta,
                                              std::optional<double> length_seconds);

// Playing, paused or stopped as the play button shows it; the position and the length as the
// progress bar shows them (no length for a program with jumps, which may play on for ever); the
// buttons' enabled states; volume, speed (the one that plays) and shuffle.
platform::mpris::PlayerState desktop_state(const App& app);

}  // namespace app
