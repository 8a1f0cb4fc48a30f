#pragma once
// Timed text lines shown while a song plays.

#include <string>
#include <vector>

namespace track::multisong {

struct Subtitle {
    // May be empty: the previous text disappears at this beat.
    std::string text;
    // Beat of the song at which the text appears.
    float beat = 0;

    bool operator==(const Subtitle&) const = default;
};

struct SubtitleTrack {
    // Sorted by beat; equal beats keep their written order.
    std::vector<Subtitle> subtitles;

    bool operator==(const SubtitleTrack&) const = default;
};

}  // namespace track::multisong
