/*
 * Collects the parameter lines of a snapshot block into a map from name to number. Blank lines are
 * skipped, and the first line without a name and a readable number ends the parse with its
 * position in the block, counted from 1.
 */
#include "engine/track/format/snapshots.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "engine/track/format/key_value.hpp"
#include "engine/track/format/parse_error.hpp"
#include "engine/track/format/scalars.hpp"

namespace track::format {

std::expected<multisong::Snapshot, sectioned::ParseError> parse_snapshot(
    std::span<const std::string> lines) {
    multisong::Snapshot snapshot;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text = common::trim(lines[i]);
        if (text.empty()) continue;
        const auto fail = [&](std::string message) {
            return std::unexpected(sectioned::ParseError::section(err(i + 1, std::move(message))));
        };
        const auto entry = split_key_value(text);
        if (!entry) return fail("snapshot entry needs '<param> <value>'");
        const auto value = read_number(common::trim(entry->rest));
        if (!value) return fail(fmt::format("invalid snapshot value '{}'", entry->rest));
        // Parameter names are not checked here, so a misspelt one is stored like the rest.
        snapshot.values.insert_or_assign(std::string(entry->key), *value);
    }
    return snapshot;
}

}  // namespace track::format
