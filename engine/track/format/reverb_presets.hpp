#pragma once
// The body grammar of a reverb preset block (`## name` under `# Reverb`): "<key> <value>" lines
// for room_size, decay, mix and predelay.

#include <expected>
#include <span>
#include <string>

#include "engine/track/multisong/model/reverb.hpp"
#include "sectioned/parse_error.hpp"

namespace track::format {

// A preset from the defaults and the block's lines: room_size, decay and mix limited to 0..1,
// predelay 0 unless positive. A failing line is reported as a Section error around the line's
// ParseError.
std::expected<multisong::ReverbPreset, sectioned::ParseError> parse_reverb_preset(
    std::span<const std::string> lines);

}  // namespace track::format
