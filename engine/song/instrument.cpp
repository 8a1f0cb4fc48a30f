/*
 * Builds a fallback sound from a waveform name by setting a few fields of a default Sound; samples
 * and voice stay empty, so it is neither sampler nor voice.
 */
#include "engine/song/instrument.hpp"

#include <string>

#include "engine/song/waveform.hpp"

namespace song {

std::optional<sound::Sound> default_instrument(std::string_view name) {
    if (!is_standard_waveform(name)) return std::nullopt;
    sound::Sound result;
    result.harmonics.push_back({std::string(name), 1.0f, 1.0f, 0.0f});
    result.attack = {0.004f, false, false};
    result.decay = {0.04f, true, true};
    result.release = {0.0f, true, true};
    result.sustain = 1.0f;
    result.volume = 0.4f;
    return result;
}

}  // namespace song
