#pragma once
// Layer effects as the writer spells them.

#include <string>

#include "engine/song/effect.hpp"

namespace track::serialize {

// The text after "@effect ": the effect keyword and its values in the order the grammar reads
// them, separated by single spaces, numbers in trimmed form ("lowpass 800", "reverb hall").
std::string format_effect(const song::note::Effect& effect);

}  // namespace track::serialize
