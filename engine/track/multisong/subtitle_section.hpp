#pragma once
// Subtitle tracks as items of the "# Subtitles" section: a failing line shows its block line only.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/track/format/subtitles.hpp"
#include "engine/track/multisong/model/subtitle.hpp"
#include "engine/track/serialize/subtitles.hpp"
#include "sectioned/section.hpp"

template <>
struct sectioned::SectionKind<track::multisong::SubtitleTrack> {
    static constexpr std::string_view title = "Subtitles";

    static std::expected<track::multisong::SubtitleTrack, ParseError> parse(
        std::span<const std::string> lines) {
        return track::format::parse_subtitles(lines);
    }

    static void serialize(const track::multisong::SubtitleTrack& value, std::string& out) {
        track::serialize::serialize_subtitles(value, out);
    }
};
