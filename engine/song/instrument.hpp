#pragma once
// The built-in instruments: the sound a note gets when its sound name is one of the built-in
// waveform names and no sound of the document has that name.

#include <optional>
#include <string_view>

#include "engine/song/sound.hpp"

namespace song {

// One harmonic of the named waveform with a short linear attack, an eased decay and volume 0.4;
// none for a name that is not a built-in waveform.
std::optional<sound::Sound> default_instrument(std::string_view name);

}  // namespace song
