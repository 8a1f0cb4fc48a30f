#pragma once
// The number forms of written track text.

#include <string>

namespace track::serialize {

// The shortest decimal text that reads back to the same 32-bit float, never in exponent
// notation: 1 -> "1", 0.25 -> "0.25", -0 -> "-0", "inf", "-inf", "NaN".
std::string plain_float(float x);

// Whole values as decimal integers (-0 -> "0"), everything else in the plain form.
std::string trim_float(float x);

}  // namespace track::serialize
