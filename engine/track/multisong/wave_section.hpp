#pragma once
// Waves as items of the "# Waves" section: a failing line shows its file line and its block line.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/track/format/waves.hpp"
#include "engine/track/multisong/model/wave.hpp"
#include "engine/track/serialize/waves.hpp"
#include "sectioned/section.hpp"

template <>
struct sectioned::SectionKind<track::multisong::Wave> {
    static constexpr std::string_view title = "Waves";

    static std::expected<track::multisong::Wave, ParseError> parse(
        std::span<const std::string> lines) {
        return track::format::parse_wave(lines);
    }

    static void serialize(const track::multisong::Wave& value, std::string& out) {
        track::serialize::serialize_wave(value, out);
    }
};
