#pragma once
// Sounds as items of the "# Sounds" section: a failing line shows its file line and its block line.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/song/sound.hpp"
#include "engine/track/format/sounds.hpp"
#include "engine/track/serialize/sounds.hpp"
#include "sectioned/section.hpp"

template <>
struct sectioned::SectionKind<song::sound::Sound> {
    static constexpr std::string_view title = "Sounds";

    static std::expected<song::sound::Sound, ParseError> parse(std::span<const std::string> lines) {
        return track::format::parse_sound(lines);
    }

    static void serialize(const song::sound::Sound& value, std::string& out) {
        track::serialize::serialize_sound(value, out);
    }

    // Harmonic wave names may name items of "# Waves".
    static void rename_references(song::sound::Sound& value, const Renames& renames) {
        value.rename_references(renames);
    }
};
