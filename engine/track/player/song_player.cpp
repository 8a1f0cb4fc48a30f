#include "engine/track/player/song_player.hpp"

namespace track::player {

void SongPlayer::set_master_volume(float volume) {
    master_volume_ = volume > 0.0f ? volume : 0.0f;  // NaN too
}

}  // namespace track::player
