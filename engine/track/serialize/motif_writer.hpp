#pragma once
// The canonical body of a motif block.

#include <string>

#include "engine/track/multisong/model/motif.hpp"

namespace track::serialize {

// Appends one motif note line per note in stored order (not sorted), each ending in LF.
void serialize_motif(const multisong::Motif& motif, std::string& out);

}  // namespace track::serialize
