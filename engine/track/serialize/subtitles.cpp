/*
 * Writes each subtitle as its beat, then a space and the text; an empty text leaves the beat
 * alone, without a trailing space.
 */
#include "engine/track/serialize/subtitles.hpp"

#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

void serialize_subtitles(const multisong::SubtitleTrack& value, std::string& out) {
    for (const multisong::Subtitle& subtitle : value.subtitles) {
        out += trim_float(subtitle.beat);
        if (!subtitle.text.empty()) {
            out += ' ';
            out += subtitle.text;
        }
        out += '\n';
    }
}

}  // namespace track::serialize
