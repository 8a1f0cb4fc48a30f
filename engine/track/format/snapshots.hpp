#pragma once
// The body grammar of a snapshot block (`## name` under `# Snapshots`): "<param> <value>" lines.

#include <expected>
#include <span>
#include <string>

#include "engine/track/multisong/model/snapshot.hpp"
#include "sectioned/parse_error.hpp"

namespace track::format {

// The parameter values of a block; a later line for a name replaces the earlier value. A failing
// line is reported as a Section error around the line's ParseError.
std::expected<multisong::Snapshot, sectioned::ParseError> parse_snapshot(
    std::span<const std::string> lines);

}  // namespace track::format
