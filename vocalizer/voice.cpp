/*
 * Supplies the voice presets, the blend between male and female, and the limiting of every field
 * to its range.
 */
#include "vocalizer/voice.hpp"

#include <fmt/format.h>

#include <cmath>

#include "common/text.hpp"

namespace vocalizer {
namespace {

// Within lo..hi; NaN gives lo.
float limit(float value, float lo, float hi) {
    // The fmax has to come first, as it replaces NaN by lo; with fmin first NaN would end up as
    // hi.
    return std::fmin(std::fmax(value, lo), hi);
}

}  // namespace

std::string ParseVoiceError::message() const {
    return fmt::format("unknown voice '{}' (male, female, child, robot, ghost)", name_);
}

std::expected<Voice, ParseVoiceError> Voice::from_str(std::string_view name) {
    const std::string_view trimmed = common::trim(name);
    const std::string key = common::ascii_lower(trimmed);
    // The same numbers are the field defaults that male() returns and the t = 0 end of
    // from_gender, so change them together.
    if (key == "male") return Voice{1.0f, 0.32f, 0.11f, 0.28f};
    if (key == "female") return Voice{1.17f, 0.40f, 0.16f, 0.42f};
    if (key == "child") return Voice{1.35f, 0.44f, 0.20f, 0.50f};
    if (key == "robot") return Voice{1.0f, 0.05f, 0.0f, 0.0f};
    if (key == "ghost") return Voice{0.92f, 0.70f, 0.65f, 0.90f};
    // Reports the trimmed name in its original case, not the lower-cased key.
    return std::unexpected(ParseVoiceError(std::string(trimmed)));
}

Voice Voice::from_gender(float g) {
    const float t = limit(g, 0.0f, 1.0f);
    // t = 1 reaches the female preset, for example 1 + 0.17 = 1.17; t = 0.5 gives a formant scale
    // of 1.085.
    return {1.0f + 0.17f * t, 0.32f + 0.08f * t, 0.11f + 0.05f * t, 0.28f + 0.14f * t};
}

Voice Voice::clamped() const {
    return {limit(formant_scale, 0.25f, 4.0f), limit(softness, 0.0f, 1.0f),
            limit(breathiness, 0.0f, 1.0f), limit(vibrato, 0.0f, 1.0f)};
}

}  // namespace vocalizer
