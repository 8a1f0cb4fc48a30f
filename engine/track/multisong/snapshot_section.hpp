#pragma once
// Snapshots as items of the "# Snapshots" section: a failing line shows its block line only.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/track/format/snapshots.hpp"
#include "engine/track/multisong/model/snapshot.hpp"
#include "engine/track/serialize/snapshots.hpp"
#include "sectioned/section.hpp"

template <>
struct sectioned::SectionKind<track::multisong::Snapshot> {
    static constexpr std::string_view title = "Snapshots";

    static std::expected<track::multisong::Snapshot, ParseError> parse(
        std::span<const std::string> lines) {
        return track::format::parse_snapshot(lines);
    }

    static void serialize(const track::multisong::Snapshot& value, std::string& out) {
        track::serialize::serialize_snapshot(value, out);
    }
};
