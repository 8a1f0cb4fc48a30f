/*
 * Builds the snapshot of the player that the media controls show. desktop_state takes the status
 * from now_playing and the pause state, the position and length from the window's progress, and
 * lets track_metadata describe the file; nothing in App is changed.
 */
#include "app/desktop_state.hpp"

#include <fmt/format.h>

#include <utility>

#include "app/playlist.hpp"
#include "app/window.hpp"
#include "platform/mpris/values.hpp"

namespace app {

namespace mpris = platform::mpris;

std::string track_object_path(std::uint64_t load) {
    // Load 7 gives /org/tallowhorn/track/7, the string that a SetPosition command must carry to be
    // obeyed while that load is current.
    return fmt::format("/org/tallowhorn/track/{}", load);
}

mpris::TrackMetadata track_metadata(std::string track_id, const std::filesystem::path& file,
                                    const sectioned::Meta& meta,
                                    std::optional<double> length_seconds) {
    mpris::TrackMetadata metadata;
    metadata.track_id = std::move(track_id);
    if (length_seconds) metadata.length_us = mpris::to_microseconds(*length_seconds);
    if (meta.title)
        metadata.title = *meta.title;
    else if (file.has_filename())
        metadata.title = file_name_text(file);
    if (meta.author) metadata.artists.push_back(*meta.author);
    std::error_code ec;
    // Failure is reported through ec, and the metadata then goes without a file.
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // Tidies the text of the path only, without following links: /music/a/../b.mid becomes
    // /music/b.mid.
    if (!ec) metadata.file = absolute.lexically_normal();
    return metadata;
}

mpris::PlayerState desktop_state(const App& app) {
    mpris::PlayerState state;
    const bool loaded = !std::holds_alternative<now_playing::Nothing>(app.now_playing);
    state.status = !loaded           ? mpris::PlaybackStatus::stopped
                   : app.is_paused() ? mpris::PlaybackStatus::paused
                                     : mpris::PlaybackStatus::playing;
    const Progress progress = progress_of(app);
    if (loaded && app.current_path) {
        const auto* song = std::get_if<now_playing::Song>(&app.now_playing);
        const bool endless = song != nullptr && song->has_jumps;
        std::optional<double> length;
        // Needs a progress bar and an entry song without jumps; otherwise the length stays unset.
        if (progress.kind == Progress::Kind::Bar && !endless) length = progress.total;
        state.metadata =
            track_metadata(track_object_path(app.loads), *app.current_path, app.meta, length);
    }
    // A label's position is asked of the App, a bar's is the elapsed time shown; with an empty
    // display the position keeps its default.
    switch (progress.kind) {
        case Progress::Kind::Empty:
            break;
        case Progress::Kind::Label:
            state.position_us = mpris::to_microseconds(common::to_seconds(app.position()));
            break;
        case Progress::Kind::Bar:
            state.position_us = mpris::to_microseconds(progress.elapsed);
            break;
    }
    state.seeks = app.seeks;
    state.volume = app.volume;
    state.rate = app.applied_speed;
    state.shuffle = app.queue.shuffle();
    // Stays true after stop, because toggle_play_pause can load current_path again.
    state.can_play = app.current_path.has_value();
    state.can_pause = loaded;
    state.can_seek = progress.seekable;
    state.can_go_next = state.can_go_previous = app.queue.size() >= 2;
    return state;
}

}  // namespace app
