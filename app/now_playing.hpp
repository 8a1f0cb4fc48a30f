#pragma once
// What holds sound at the moment: nothing, a song program in the song player, or an ordinary
// audio file in a sink of its own.

#include <optional>
#include <variant>

#include "common/duration.hpp"
#include "engine/system/sink.hpp"

namespace app::now_playing {

struct Nothing {};

struct Song {
    // The entry song declares jumps: the progress bar is read-only and the title names the song
    // that plays.
    bool has_jumps = false;
};

struct AudioFile {
    engine::system::Sink sink;
    std::optional<common::Duration> total_duration;  // when the decoder knows it
};

}  // namespace app::now_playing

namespace app {

using NowPlaying = std::variant<now_playing::Nothing, now_playing::Song, now_playing::AudioFile>;

}  // namespace app
