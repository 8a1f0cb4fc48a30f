/*
 * Joins two threads through a queue. The callback given to MediaControls puts each command into
 * the channel and wakes the window, whose thread drains the channel in take_commands and applies
 * the commands to App. In the other direction publish compares a fresh state with the last one
 * handed over and passes on only a difference.
 */
#include "app/desktop_controls.hpp"

#include <utility>

#include "app/desktop_state.hpp"

namespace app {

const std::vector<std::string>& opened_mime_types() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> types = {"text/x-tallowhorn-track",
                                                   "audio/midi",
                                                   "audio/x-midi",
                                                   "audio/mpeg",
                                                   "audio/x-mp3",
                                                   "audio/x-wav",
                                                   "audio/wav",
                                                   "audio/vnd.wave",
                                                   "audio/ogg",
                                                   "audio/x-vorbis+ogg",
                                                   "audio/vorbis",
                                                   "audio/flac",
                                                   "audio/x-flac"};
    return types;
}

DesktopControls::DesktopControls(std::function<void()> wake)
    : DesktopControls(common::mpsc_channel<platform::mpris::Command>(), std::move(wake)) {}

DesktopControls::DesktopControls(Channel channel, std::function<void()> wake)
    : commands_(std::move(channel.second)) {
    platform::mpris::Identity identity{"tallowhorn", "Tallowhorn", "tallowhorn",
                                       opened_mime_types()};
    controls_ = platform::mpris::MediaControls::start(
        std::move(identity), [sender = std::move(channel.first),
                              wake = std::move(wake)](platform::mpris::Command command) mutable {
            // The command is queued before the wake, so the woken thread finds it. A failed send
            // wakes nobody.
            if (sender.send(std::move(command)) && wake) wake();
        });
}

WindowRequests DesktopControls::take_commands(App& app) {
    WindowRequests requests;
    while (std::optional<platform::mpris::Command> command = commands_.try_receive()) {
        const WindowRequests asked = carry_out(app, *command);
        // Flags add up over the whole batch, so a later command without a request does not undo an
        // earlier Raise or Quit.
        requests.raise = requests.raise || asked.raise;
        requests.close = requests.close || asked.close;
    }
    return requests;
}

void DesktopControls::publish(const App& app) {
    platform::mpris::PlayerState state = desktop_state(app);
    // published_ is empty at first and equals no state, so the first call hands one over.
    if (published_ == state) return;
    controls_->publish(state);
    published_ = std::move(state);
}

}  // namespace app
