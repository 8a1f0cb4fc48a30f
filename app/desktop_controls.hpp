#pragma once
// The player on the desktop's media controls: serves the bus interface from its own thread,
// queues what the desktop asks for the window's thread (waking its event wait), and hands the
// bus the player's state after each frame in which it changed.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/desktop_commands.hpp"
#include "common/mpsc_queue.hpp"
#include "platform/mpris/media_controls.hpp"

namespace app {

// The MIME types the player opens: those of the desktop entry.
const std::vector<std::string>& opened_mime_types();

class DesktopControls {
public:
    // Starts serving. `wake` runs on the bus thread after each command is queued; it must be safe
    // to call from any thread. Without a session bus nothing is served and nothing is said.
    explicit DesktopControls(std::function<void()> wake);

    // Carries out the commands queued since the last call, in their order (window thread).
    WindowRequests take_commands(App& app);
    // Hands the bus the app's state when it differs from the one handed last (window thread).
    void publish(const App& app);

    // The bus name owned at the moment.
    std::optional<std::string> owned_name() const { return controls_->owned_name(); }

private:
    using Channel = std::pair<common::MpscSender<platform::mpris::Command>,
                              common::MpscReceiver<platform::mpris::Command>>;
    DesktopControls(Channel channel, std::function<void()> wake);

    common::MpscReceiver<platform::mpris::Command> commands_;
    std::optional<platform::mpris::PlayerState> published_;
    std::unique_ptr<platform::mpris::MediaControls> controls_;  // ends its thread first
};

}  // namespace app
