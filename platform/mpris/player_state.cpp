/*
 * Turns a status into the text the bus interface carries; a value outside the enum also reads as
 * "Stopped".
 */
#include "platform/mpris/player_state.hpp"

namespace platform::mpris {

const char* status_name(PlaybackStatus status) {
    switch (status) {
        case PlaybackStatus::playing:
            return "Playing";
        case PlaybackStatus::paused:
            return "Paused";
        case PlaybackStatus::stopped:
            break;
    }
    return "Stopped";
}

}  // namespace platform::mpris
