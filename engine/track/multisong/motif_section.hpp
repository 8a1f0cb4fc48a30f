#pragma once
// Motifs as a section kind of track documents: "## name" blocks under "# Motifs". A motif refers
// to nothing by name (its placement names the sound).

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/track/format/motif_body.hpp"
#include "engine/track/multisong/model/motif.hpp"
#include "engine/track/serialize/motif_writer.hpp"
#include "sectioned/section.hpp"

template <>
struct sectioned::SectionKind<track::multisong::Motif> {
    static constexpr std::string_view title = "Motifs";

    static std::expected<track::multisong::Motif, ParseError> parse(
        std::span<const std::string> lines) {
        return track::format::parse_motif(lines);
    }

    static void serialize(const track::multisong::Motif& motif, std::string& out) {
        track::serialize::serialize_motif(motif, out);
    }
};
