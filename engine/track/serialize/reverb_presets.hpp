#pragma once
// The writer of reverb preset blocks: always the four lines room_size, decay, mix and predelay.

#include <string>

#include "engine/track/multisong/model/reverb.hpp"

namespace track::serialize {

// Appends the body lines, each ending in LF.
void serialize_reverb_preset(const multisong::ReverbPreset& value, std::string& out);

}  // namespace track::serialize
