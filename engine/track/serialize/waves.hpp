#pragma once
// The writer of wave blocks: one "<x> <y>" line per vertex with its curve unless it is "ease".

#include <string>

#include "engine/track/multisong/model/wave.hpp"

namespace track::serialize {

// Appends the body lines, each ending in LF.
void serialize_wave(const multisong::Wave& value, std::string& out);

}  // namespace track::serialize
