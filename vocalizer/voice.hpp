#pragma once
// The character of a synthetic voice: vocal tract length, softness of the glottal pulse, breath
// and vibrato, with the named presets.

#include <expected>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace vocalizer {

// "unknown voice '…' (male, female, child, robot, ghost)".
class ParseVoiceError final : public common::ErrorBase {
public:
    explicit ParseVoiceError(std::string name) : name_(std::move(name)) {}
    std::string message() const override;
    const std::string& name() const { return name_; }
    friend bool operator==(const ParseVoiceError&, const ParseVoiceError&) = default;

private:
    std::string name_;
};

struct Voice {
    // Factor on every formant and presence frequency: the vocal tract length (0.25 to 4).
    float formant_scale = 1.0f;
    // Length of the glottal return phase: higher is softer and darker (0 to 1).
    float softness = 0.32f;
    // Share of breath noise in the source (0 to 1).
    float breathiness = 0.11f;
    // Vibrato depth: 1 is ±2 % of the pitch (0 to 1).
    float vibrato = 0.28f;

    // The preset of that name, trimmed and ASCII-lower-cased: "male", "female", "child", "robot"
    // or "ghost". Any other name fails naming the trimmed text.
    static std::expected<Voice, ParseVoiceError> from_str(std::string_view name);
    // Between male (0) and female (1); g is clamped to 0..1 (NaN counts as 0).
    static Voice from_gender(float g);
    static Voice male() { return {}; }

    // Every field within its limits; NaN becomes the lower limit.
    Voice clamped() const;

    friend bool operator==(const Voice&, const Voice&) = default;
};

}  // namespace vocalizer
