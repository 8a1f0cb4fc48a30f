#pragma once
// The player on the desktop's media-player bus interface (MPRIS: org.mpris.MediaPlayer2 and its
// Player interface at /org/mpris/MediaPlayer2), served over GIO's GDBus from a thread of its own
// with its own main context, so that calls are answered while the window sleeps. It knows nothing
// of the player: commands leave through a handler, state comes in through `publish`.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mpris/command.hpp"
#include "platform/mpris/player_state.hpp"

namespace platform::mpris {

struct Identity {
    std::string bus_suffix;     // the name is org.mpris.MediaPlayer2.<bus_suffix>
    std::string identity;       // shown to the user
    std::string desktop_entry;  // the desktop file's name without ".desktop"
    std::vector<std::string> mime_types;
};

class MediaControls {
public:
    // Called on the bus thread for every command; it must hand the command on quickly.
    using CommandHandler = std::function<void(Command)>;

    // Starts serving on the session bus. Never fails: without a session bus nothing is served
    // and nothing is printed. When another program holds the name, the player takes
    // "<name>.instance<pid>".
    static std::unique_ptr<MediaControls> start(Identity identity, CommandHandler on_command);

    // Leaves the bus and ends the thread; no handler runs once this returns.
    ~MediaControls();
    MediaControls(const MediaControls&) = delete;
    MediaControls& operator=(const MediaControls&) = delete;

    // Hands over the player's state; from any thread. Property changes are signalled on the bus
    // (PropertiesChanged, and Seeked when the position jumped), coalesced when states come faster
    // than the bus thread takes them.
    void publish(const PlayerState& state);

    // The bus name owned at the moment; none before the bus answered or without a bus.
    std::optional<std::string> owned_name() const;

    struct State;

private:
    explicit MediaControls(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform::mpris
