#pragma once
// The writer of subtitle blocks: one "<beat> <text>" line per subtitle.

#include <string>

#include "engine/track/multisong/model/subtitle.hpp"

namespace track::serialize {

// Appends the body lines, each ending in LF.
void serialize_subtitles(const multisong::SubtitleTrack& value, std::string& out);

}  // namespace track::serialize
