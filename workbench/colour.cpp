/*
 * Converts between 8-bit sRGB, gamma HSV and ImGui's colour types. Both HSV directions go through
 * linear light, and results headed for 8 bits share one clamping, rounding step.
 */
#include "workbench/colour.hpp"

#include <algorithm>
#include <cmath>

namespace workbench {
namespace {

std::uint8_t to_byte(float unit) {
    // Clamping first keeps the cast within a byte; 0.5 becomes 128 and 1.2 becomes 255.
    const float clamped = std::clamp(unit, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::floor(clamped * 255.0f + 0.5f));
}

}  // namespace

float linear_from_srgb(float s) {
    if (s <= 0.04045f) return s / 12.92f;
    return std::pow((s + 0.055f) / 1.055f, 2.4f);
}

float srgb_from_linear(float l) {
    if (l <= 0.0031308f) return 12.92f * l;
    return 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

Hsva to_hsva(Rgba8 c) {
    Hsva out;
    ImGui::ColorConvertRGBtoHSV(linear_from_srgb(c.r / 255.0f), linear_from_srgb(c.g / 255.0f),
                                linear_from_srgb(c.b / 255.0f), out.h, out.s, out.v);
    // Hue and saturation stay those of the linear channels and just the value is encoded again;
    // `to_rgba8` mirrors this by linearising the value before its HSV conversion.
    out.v = srgb_from_linear(out.v);
    out.a = c.a / 255.0f;
    return out;
}

Rgba8 to_rgba8(Hsva c) {
    float r = 0, g = 0, b = 0;
    ImGui::ColorConvertHSVtoRGB(c.h, c.s, linear_from_srgb(std::clamp(c.v, 0.0f, 1.0f)), r, g, b);
    return {to_byte(srgb_from_linear(r)), to_byte(srgb_from_linear(g)),
            to_byte(srgb_from_linear(b)), to_byte(c.a)};
}

ImVec4 to_imvec4(Rgba8 c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

ImU32 to_imu32(Rgba8 c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

Rgba8 from_imvec4(const ImVec4& c) {
    return {to_byte(c.x), to_byte(c.y), to_byte(c.z), to_byte(c.w)};
}

}  // namespace workbench
