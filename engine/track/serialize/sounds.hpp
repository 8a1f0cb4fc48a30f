#pragma once
// The writer of sound blocks: one harmonic per line, then each setting that differs from its
// default as its own "@" directive, in a fixed order.

#include <string>
#include <string_view>

#include "engine/song/sound.hpp"

namespace track::serialize {

// The body lines of a sound block, each ending in LF.
std::string format_sound(const song::sound::Sound& sound);

// Appends `format_sound(sound)` to `out`.
void serialize_sound(const song::sound::Sound& sound, std::string& out);

// "@{label} {time}" plus the curve suffix, e.g. "@decay 0.25 ease-out" (no LF).
std::string format_envelope(std::string_view label, const song::sound::CurvedTime& time);

// "@{label} {rate} {depth}" plus " {wave}" unless the wave is empty or "sine" (no LF).
std::string format_modulation(std::string_view label, const song::sound::Modulation& modulation);

}  // namespace track::serialize
