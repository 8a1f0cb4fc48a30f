#pragma once
// Renames: old name to new name, as import qualification produces them. The same map type as
// the song model's, so kinds hand it on to their values unchanged.

#include <map>
#include <string>

namespace sectioned {

using Renames = std::map<std::string, std::string>;

// Replaces `name` by its mapped value when it is a key of `renames`. The mapped value is never
// looked up again (no chains).
void rename(std::string& name, const Renames& renames);

}  // namespace sectioned
