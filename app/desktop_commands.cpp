/*
 * Translates one media control command into App operations. carry_out visits the command with
 * CarryOut, whose matching overload first checks whether the request applies now and then either
 * acts on the App at once or sets a flag in the WindowRequests that carry_out returns.
 */
#include "app/desktop_commands.hpp"

#include <algorithm>

#include "app/desktop_state.hpp"
#include "app/window.hpp"
#include "platform/mpris/values.hpp"

namespace app {
namespace {

namespace mpris = platform::mpris;
namespace command = platform::mpris::command;

bool loaded(const App& app) {
    return !std::holds_alternative<now_playing::Nothing>(app.now_playing);
}

bool playing(const App& app) {
    return loaded(app) && !app.is_paused();
}

// Holds references, so its const operators can still change the App and the requests; both must
// outlive the visit.
struct CarryOut {
    App& app;
    WindowRequests& requests;

    void operator()(const command::Play&) const {
        // App offers only a toggle, so the state is checked first and a repeated Play does not
        // pause. With nothing loaded the toggle loads the last file again, if there is one.
        if (!playing(app)) app.toggle_play_pause();
    }
    void operator()(const command::Pause&) const {
        if (playing(app)) app.toggle_play_pause();
    }
    void operator()(const command::PlayPause&) const { app.toggle_play_pause(); }
    void operator()(const command::Stop&) const {
        if (loaded(app)) app.stop();
    }
    void operator()(const command::Next&) const {
        if (app.queue.size() >= 2) app.next();
    }
    void operator()(const command::Previous&) const {
        if (app.queue.size() >= 2) app.previous();
    }
    void operator()(const command::Seek& seek) const {
        const Progress progress = progress_of(app);
        if (!progress.seekable) return;
        const double target = progress.elapsed + mpris::to_seconds(seek.offset_us);
        // Clamped at both ends: 170 seconds into 180, an offset of 30000000 microseconds gives 200
        // and so 180.
        app.seek(common::from_seconds(std::clamp(target, 0.0, progress.total)));
    }
    void operator()(const command::SetPosition& set) const {
        const Progress progress = progress_of(app);
        // loads grows with each successful load, so a position meant for an earlier track no
        // longer matches and is dropped.
        if (!progress.seekable || set.track_id != track_object_path(app.loads)) return;
        const double target = mpris::to_seconds(set.position_us);
        // Unlike Seek, a place outside the track is ignored, not clamped.
        if (target < 0.0 || target > progress.total) return;
        app.seek(common::from_seconds(target));
    }
    void operator()(const command::SetVolume& set) const {
        app.volume = std::clamp(static_cast<float>(set.volume), 0.0f, 1.0f);
        app.apply_volume();
    }
    void operator()(const command::SetRate& set) const {
        // The same limits as the speed keys: a rate of 8 becomes 4.
        app.speed = std::clamp(static_cast<float>(set.rate), 0.25f, 4.0f);
        app.apply_speed();
    }
    void operator()(const command::SetShuffle& set) const {
        // Toggles only on a difference, so asking twice for the same setting changes nothing.
        if (set.on != app.queue.shuffle()) app.toggle_shuffle();
    }
    void operator()(const command::Open& open) const { app.open_paths({open.path}); }
    void operator()(const command::Raise&) const { requests.raise = true; }
    void operator()(const command::Quit&) const { requests.close = true; }
};

}  // namespace

WindowRequests carry_out(App& app, const mpris::Command& command) {
    WindowRequests requests;
    std::visit(CarryOut{app, requests}, command);
    return requests;
}

}  // namespace app
