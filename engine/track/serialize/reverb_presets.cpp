/*
 * Writes a reverb preset as four key and value lines, zeros included.
 */
#include "engine/track/serialize/reverb_presets.hpp"

#include <utility>

#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

void serialize_reverb_preset(const multisong::ReverbPreset& value, std::string& out) {
    // Array order is output order. Each key includes its trailing space, so a mix of 0.5 gives
    // "mix 0.5".
    const std::pair<const char*, float> lines[] = {
        {"room_size ", value.room_size},
        {"decay ", value.decay},
        {"mix ", value.mix},
        {"predelay ", value.predelay},
    };
    for (const auto& [key, level] : lines) {
        out += key;
        out += plain_float(level);
        out += '\n';
    }
}

}  // namespace track::serialize
