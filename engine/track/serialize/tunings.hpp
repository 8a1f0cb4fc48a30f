#pragma once
// The writer of tuning blocks: "equal <n>" for an equal division of the octave, else an optional
// period line and one ratio line.

#include <string>

#include "engine/song/tuning.hpp"

namespace track::serialize {

// Appends the body lines, each ending in LF.
void serialize_tuning(const song::Tuning& value, std::string& out);

}  // namespace track::serialize
