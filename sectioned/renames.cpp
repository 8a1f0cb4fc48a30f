/*
 * Looks a name up once and leaves it alone without an exact match.
 */
#include "sectioned/renames.hpp"

namespace sectioned {

void rename(std::string& name, const Renames& renames) {
    if (const auto it = renames.find(name); it != renames.end()) name = it->second;
}

}  // namespace sectioned
