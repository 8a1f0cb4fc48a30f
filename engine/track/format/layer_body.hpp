#pragma once
// The body of a "## name" block under "# Layers": "@" directive lines, note and placement lines,
// and the indented lines that belong to the note or placement above them.

#include <expected>
#include <span>
#include <string>

#include "engine/song/layer.hpp"
#include "sectioned/instance.hpp"
#include "sectioned/parse_error.hpp"

namespace track::format {

// Reads the block's own body lines into a layer with an empty name; notes come back sorted by
// start. An error is a sectioned SectionAt at the line counted from 1 at the block's first body
// line, around a track::format::ParseError or a multisong::layer::LayerBodyError.
std::expected<song::note::Layer, sectioned::ParseError> parse_layer(
    std::span<const std::string> lines);

// parse_layer over the block's lines with an error shifted to the file line; the layer takes the
// block's name.
std::expected<song::note::Layer, sectioned::ParseError> parse_layer_nested(
    const sectioned::Instance& instance);

}  // namespace track::format
