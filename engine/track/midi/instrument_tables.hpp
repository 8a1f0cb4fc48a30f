#pragma once
// Which sound of the built-in "std:instruments" library plays a melodic MIDI note: the General
// MIDI programs by number, and the library's own instrument names. Drums: drum_kit.hpp.

#include <cstdint>
#include <string_view>

namespace track::midi {

// The library sound of a General MIDI program numbered from 0 (values above 127 are taken
// modulo 128, as the 7-bit program byte of the file is).
std::string_view program_sound(std::uint8_t program);

// Whether `name` is exactly one of the 41 sound names of the library (case-sensitive; callers
// lower-case first).
bool is_library_instrument(std::string_view name);

}  // namespace track::midi
