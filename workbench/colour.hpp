#pragma once
// Colours of the workbench: 8-bit sRGB with alpha, and the GUI toolkit's "gamma HSV" in which the
// theme computations are done (hue, saturation and value of the linear-light channels, with the
// value sRGB-encoded again).

#include <imgui.h>

#include <cstdint>

namespace workbench {

struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba8&) const = default;
};

constexpr Rgba8 grey(std::uint8_t v) {
    return {v, v, v, 255};
}

// Gamma HSV with alpha, every component in 0..1.
struct Hsva {
    float h = 0, s = 0, v = 0, a = 1;
};

float linear_from_srgb(float encoded);
float srgb_from_linear(float linear);

Hsva to_hsva(Rgba8 colour);
// Back to 8 bits, each channel rounded to nearest.
Rgba8 to_rgba8(Hsva colour);

ImVec4 to_imvec4(Rgba8 colour);
ImU32 to_imu32(Rgba8 colour);
Rgba8 from_imvec4(const ImVec4& colour);

}  // namespace workbench
