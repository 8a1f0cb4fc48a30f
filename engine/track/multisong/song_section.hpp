#pragma once
// Songs as a section kind of track documents: "## name" blocks under "# Songs".

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/track/format/song_body.hpp"
#include "engine/track/multisong/model/song.hpp"
#include "engine/track/serialize/song_writer.hpp"
#include "sectioned/section.hpp"

template <>
struct sectioned::SectionKind<track::multisong::Song> {
    static constexpr std::string_view title = "Songs";

    // Errors name the line within the block (a Section error), not the file line.
    static std::expected<track::multisong::Song, ParseError> parse(
        std::span<const std::string> lines) {
        return track::format::parse_song(lines);
    }

    static void serialize(const track::multisong::Song& song, std::string& out) {
        track::serialize::serialize_song(song, out);
    }

    static void rename_references(track::multisong::Song& song, const Renames& renames) {
        song.rename_references(renames);
    }
};
