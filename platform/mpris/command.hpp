#pragma once
// What the desktop's media controls ask of the player, as typed values. The bus adapter has
// already checked and limited the values; whether a command applies to what plays is the
// player's to decide.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace platform::mpris::command {

struct Play {};
struct Pause {};
struct PlayPause {};
struct Stop {};
struct Next {};
struct Previous {};
// Moves the position by a signed offset.
struct Seek {
    std::int64_t offset_us = 0;
};
// Moves the position of the track named by `track_id` (ignored when another track plays).
struct SetPosition {
    std::string track_id;
    std::int64_t position_us = 0;
};
struct SetVolume {
    double volume = 1.0;  // within 0..1
};
struct SetRate {
    double rate = 1.0;  // within minimum_rate..maximum_rate
};
struct SetShuffle {
    bool on = false;
};
// Opens a local file (the adapter turned the file:// URI into a path).
struct Open {
    std::filesystem::path path;
};
struct Raise {};
struct Quit {};

}  // namespace platform::mpris::command

namespace platform::mpris {

using Command = std::variant<command::Play, command::Pause, command::PlayPause, command::Stop,
                             command::Next, command::Previous, command::Seek, command::SetPosition,
                             command::SetVolume, command::SetRate, command::SetShuffle,
                             command::Open, command::Raise, command::Quit>;

}  // namespace platform::mpris
