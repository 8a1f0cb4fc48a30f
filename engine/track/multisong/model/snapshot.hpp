#pragma once
// A named set of song parameter values applied together.

#include <map>
#include <string>

namespace track::multisong {

struct Snapshot {
    // Parameter name to value, ordered by name (byte order).
    std::map<std::string, float> values;

    bool operator==(const Snapshot&) const = default;
};

}  // namespace track::multisong
