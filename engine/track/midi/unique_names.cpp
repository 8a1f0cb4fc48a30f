/*
 * Gives out a name as it stands, or with a number once it is taken, so a third "Bass" becomes
 * "Bass 3" if that is free.
 */
#include "engine/track/midi/unique_names.hpp"

namespace track::midi {

std::string UniqueNames::take(const std::string& name) {
    std::string candidate = name;
    if (taken_.contains(candidate)) {
        std::uint64_t& suffix = next_suffix_.try_emplace(name, 2).first->second;
        do {
            candidate = name + " " + std::to_string(suffix++);
        } while (taken_.contains(candidate));
    }
    taken_.insert(candidate);
    return candidate;
}

}  // namespace track::midi
