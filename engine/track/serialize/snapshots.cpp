/*
 * Writes each snapshot entry as a name and a plain number on its own line; an empty snapshot adds
 * nothing.
 */
#include "engine/track/serialize/snapshots.hpp"

#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

void serialize_snapshot(const multisong::Snapshot& value, std::string& out) {
    for (const auto& [name, level] : value.values) {
        out += name;
        out += ' ';
        out += plain_float(level);
        out += '\n';
    }
}

}  // namespace track::serialize
