/*
 * Gives voice parameters their written names and renames the waves that a sound's harmonics refer
 * to.
 */
#include "engine/song/sound.hpp"

namespace song::sound {

std::string_view voice_param_name(VoiceParam kind) {
    switch (kind) {
        case VoiceParam::FormantShift:
            return "formant-shift";
        case VoiceParam::Tilt:
            return "tilt";
        case VoiceParam::Breathiness:
            return "breathiness";
        case VoiceParam::Vibrato:
            return "vibrato";
    }
    // Reached only when kind holds a value outside the four enumerators, such as a cast integer.
    return "";
}

void Sound::rename_references(const Renames& renames) {
    for (Harmonic& harmonic : harmonics) rename(harmonic.wave, renames);
}

}  // namespace song::sound
