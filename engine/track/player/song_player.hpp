#pragma once
// The song player as the application drives it. For now it is always idle: nothing plays through
// it, so every query reports silence and every control does nothing apart from remembering the
// master volume for the next song.

#include <expected>
#include <optional>
#include <string>

#include "common/duration.hpp"
#include "common/error.hpp"
#include "engine/system/sound_system.hpp"

namespace track::player {

class SongPlayer {
public:
    void stop() {}
    void pause() {}
    void resume() {}
    bool is_paused() const { return false; }
    // Whether a song is still queued for playing (a paused one counts).
    bool is_playing() const { return false; }

    // Audible position in the song; zero while idle.
    common::Duration position() const { return common::Duration::zero(); }
    // Nothing to seek while idle.
    std::expected<void, common::TextError> seek(common::Duration) { return {}; }

    void set_speed(float) {}
    // Negative volumes count as silence.
    void set_master_volume(float volume);
    float master_volume() const { return master_volume_; }

    // The per-frame step; idle, it has nothing to follow.
    std::expected<void, common::AnyError> update(engine::system::SoundSystem&) { return {}; }

    // Name of the song being played, its current beat and its current subtitle: none while idle.
    std::optional<std::string> current_song_name() const { return std::nullopt; }
    std::optional<float> current_song_beat() const { return std::nullopt; }
    std::optional<std::string> current_subtitle() const { return std::nullopt; }

private:
    float master_volume_ = 1.0f;
};

}  // namespace track::player
