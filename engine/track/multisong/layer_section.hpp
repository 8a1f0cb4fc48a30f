#pragma once
// Layers as a section kind of track documents: "## name" blocks under "# Layers".

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/song/layer.hpp"
#include "engine/track/format/layer_body.hpp"
#include "engine/track/serialize/layer_writer.hpp"
#include "sectioned/instance.hpp"
#include "sectioned/section.hpp"

template <>
struct sectioned::SectionKind<song::note::Layer> {
    static constexpr std::string_view title = "Layers";

    static std::expected<song::note::Layer, ParseError> parse(std::span<const std::string> lines) {
        return track::format::parse_layer(lines);
    }

    // The layer takes its block's name; an error's line is shifted to the file line.
    static std::expected<song::note::Layer, ParseError> parse_nested(const Instance& instance) {
        return track::format::parse_layer_nested(instance);
    }

    static void serialize(const song::note::Layer& layer, std::string& out) {
        track::serialize::serialize_layer(layer, out);
    }

    static void rename_references(song::note::Layer& layer, const Renames& renames) {
        layer.rename_references(renames);
    }
};
