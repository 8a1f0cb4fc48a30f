/*
 * Answers three separate questions about a song from the data passed in, keeping no state between
 * calls.
 */
#include "engine/track/player/song_timing.hpp"

#include "common/frame_rate.hpp"

namespace track::player {

std::uint64_t song_end_frame(const song::Tempo& tempo, float beats) {
    return common::seconds_to_frames(tempo.seconds_at(beats));
}

std::expected<std::vector<song::note::Layer>, PlayerError> resolve_layers(
    const multisong::TrackSections& sections, const multisong::Song& song) {
    std::vector<song::note::Layer> layers;
    layers.reserve(song.layers.size());
    for (const std::string& name : song.layers) {
        const song::note::Layer* layer = multisong::resolve_layer(sections, name);
        if (layer == nullptr) return std::unexpected(PlayerError::UnknownLayer{name});
        layers.push_back(*layer);
        // A layer that already has a name keeps it; only an empty one is filled in.
        if (layers.back().name.empty()) layers.back().name = name;
    }
    return layers;
}

std::optional<std::string> active_subtitle(const multisong::SubtitleTrack& subtitles, float beat) {
    const multisong::Subtitle* active = nullptr;
    // The scan runs to the end, so for starts 0, 8, 4 and beat 9 the one at 4 wins.
    for (const multisong::Subtitle& subtitle : subtitles.subtitles)
        if (!(subtitle.beat > beat)) active = &subtitle;
    // An empty text hides the earlier subtitles instead of falling back to them.
    if (active == nullptr || active->text.empty()) return std::nullopt;
    return active->text;
}

}  // namespace track::player
