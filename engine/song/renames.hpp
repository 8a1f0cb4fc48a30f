#pragma once
// The map from old to new item names that qualifying an import applies to every reference.

#include <map>
#include <string>

namespace song {

using Renames = std::map<std::string, std::string>;

// Replaces `name` by its mapped value when it is a key of the map; other names stay.
inline void rename(std::string& name, const Renames& renames) {
    if (const auto found = renames.find(name); found != renames.end()) name = found->second;
}

}  // namespace song
