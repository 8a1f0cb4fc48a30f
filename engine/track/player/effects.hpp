#pragma once
// A layer's effect chain, run in place over its rendered interleaved stereo buffer. Every filter,
// delay line and envelope starts from silence on each call; what would ring on past the end of
// the buffer is cut off.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/song/effect.hpp"

namespace track::player::effects {

// The song's effective parameter values, read by the parameter-driven filters.
using ParamContext = std::map<std::string, float>;

// Applies the effects in order. Left and right keep separate, identical filter states. A
// beat-synced delay or a named reverb that arrives unprepared is skipped.
void apply_effects(std::span<float> buffer, const std::vector<song::note::Effect>& effects,
                   std::uint32_t sample_rate, const ParamContext& context);

}  // namespace track::player::effects
