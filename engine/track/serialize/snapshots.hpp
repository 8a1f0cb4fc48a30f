#pragma once
// The writer of snapshot blocks: one "<param> <value>" line per entry in name order.

#include <string>

#include "engine/track/multisong/model/snapshot.hpp"

namespace track::serialize {

// Appends the body lines, each ending in LF.
void serialize_snapshot(const multisong::Snapshot& value, std::string& out);

}  // namespace track::serialize
