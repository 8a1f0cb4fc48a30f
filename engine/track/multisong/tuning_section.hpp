#pragma once
// Tunings as items of the "# Tunings" section: a failing line shows its file line and its block
// line.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/song/tuning.hpp"
#include "engine/track/format/tunings.hpp"
#include "engine/track/serialize/tunings.hpp"
#include "sectioned/section.hpp"

template <>
struct sectioned::SectionKind<song::Tuning> {
    static constexpr std::string_view title = "Tunings";

    static std::expected<song::Tuning, ParseError> parse(std::span<const std::string> lines) {
        return track::format::parse_tuning(lines);
    }

    static void serialize(const song::Tuning& value, std::string& out) {
        track::serialize::serialize_tuning(value, out);
    }
};
