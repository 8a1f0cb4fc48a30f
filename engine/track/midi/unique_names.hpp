#pragma once
// Names made unique in the order they are given out.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace track::midi {

class UniqueNames {
public:
    // `name` when no earlier call returned it; else the first free of "name 2", "name 3", ...
    // (always built from `name` itself). The result is taken from then on.
    std::string take(const std::string& name);

private:
    std::unordered_set<std::string> taken_;
    // Per name, the suffix to try first: every smaller one was taken when last asked, and taken
    // names stay taken, so a thousand tracks of one name cost no quadratic search.
    std::unordered_map<std::string, std::uint64_t> next_suffix_;
};

}  // namespace track::midi
