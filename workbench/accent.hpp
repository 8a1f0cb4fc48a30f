#pragma once
// The colour scheme of the workbench: per-area accent colours whose brightness is chosen to meet
// contrast targets against the warm-tinted theme. Every function here is a pure function of its
// arguments; `strength` is clamped to 0..1 before use and `light` picks the light theme.

#include <cstdint>
#include <optional>

#include "workbench/colour.hpp"

namespace workbench::accent {

enum class AccentKind : std::uint8_t {
    Blue = 0,
    Violet = 1,
    Green = 2,
    Amber = 3,
    Teal = 4,
    Neutral = 5
};

// The hue of a kind; none for Neutral.
std::optional<float> hue_of(AccentKind kind);

// The hue of the whole warm theme (orange).
inline constexpr float warm_hue = 0.08f;

// The toolkit's default panel fill of a theme: the input of every colour computation below.
Rgba8 default_panel_fill(bool light);

// The warm base colour of a theme, rounded to 8 bits.
Rgba8 warm_base(bool light);

// WCAG 2 contrast ratio of two colours (alpha ignored).
double contrast(Rgba8 a, Rgba8 b);

// The colour of gamma HSV (h, s, v) with alpha 1.
Rgba8 hued(float h, float s, float v);

// The highest saturation that keeps a colour of this hue and value at `target` contrast against
// the dark warm base; fixed in the light theme.
float saturation_for(float hue, float value, bool light, double target);

Rgba8 accent(AccentKind kind, float strength, bool light);     // outlines, links
Rgba8 tinted(AccentKind kind, float strength, bool light);     // an area's background
Rgba8 filled(AccentKind kind, float strength, bool light);     // selected and filled elements
Rgba8 on_filled(AccentKind kind, float strength, bool light);  // text on `filled`

}  // namespace workbench::accent
