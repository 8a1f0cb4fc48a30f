#pragma once
// A listener on every layer of every song the player plays, for an offline renderer that writes
// each layer apart: told of each song's mixer as it is built, then handed that mixer's slots'
// samples as they are mixed (see mixer/layer_tap.hpp), all on the thread that pulls the output.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "engine/track/mixer/layer_tap.hpp"
#include "engine/track/mixer/shared_mix.hpp"

namespace track::player {

class SongTap : public mixer::LayerTap {
public:
    // A mixer for the song named `song` is built and will play: `mix` is the shared state its
    // runs name (until another song's mixer is built with the same one). `layers` are the song's
    // layer names in its order and `slots` each one's mixer slot, none for a layer without
    // samples. Called on the window's thread, before the mixer plays.
    virtual void song_built(const mixer::SharedMix& mix, const std::string& song,
                            std::span<const std::string> layers,
                            std::span<const std::optional<std::size_t>> slots) = 0;
};

}  // namespace track::player
