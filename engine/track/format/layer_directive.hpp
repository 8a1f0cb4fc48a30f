#pragma once
// One "@" directive of a layer body: mute, solo, volume, pan, root, loop, tuning and effect.

#include <cstddef>
#include <expected>
#include <string_view>

#include "engine/song/layer.hpp"
#include "engine/track/format/parse_error.hpp"

namespace track::format {

// `name` is the directive name without its "@", `rest` the trimmed text after it. Changes the
// layer in place; on an error the layer may be partly changed.
std::expected<void, ParseError> apply_layer_directive(song::note::Layer& layer,
                                                      std::string_view name, std::string_view rest,
                                                      std::size_t line);

}  // namespace track::format
