#pragma once
// Reverb presets as items of the "# Reverb" section: a failing line shows its block line only.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/track/format/reverb_presets.hpp"
#include "engine/track/multisong/model/reverb.hpp"
#include "engine/track/serialize/reverb_presets.hpp"
#include "sectioned/section.hpp"

template <>
struct sectioned::SectionKind<track::multisong::ReverbPreset> {
    static constexpr std::string_view title = "Reverb";

    static std::expected<track::multisong::ReverbPreset, ParseError> parse(
        std::span<const std::string> lines) {
        return track::format::parse_reverb_preset(lines);
    }

    static void serialize(const track::multisong::ReverbPreset& value, std::string& out) {
        track::serialize::serialize_reverb_preset(value, out);
    }
};
