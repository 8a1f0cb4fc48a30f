/*
 * Derives the theme's colours from a grey panel fill. The fill is tinted to a warm base, and
 * accents are then searched step by step in saturation or brightness until their contrast with the
 * base or with the text on them is high enough. Neutral has no hue, so it skips the search and
 * gets plain greys or the base itself.
 */
#include "workbench/accent.hpp"

#include <algorithm>
#include <cmath>

namespace workbench::accent {
namespace {

float clamp_strength(float strength) {
    // Needed because std::clamp passes NaN through.
    if (std::isnan(strength)) return 0.0f;
    return std::clamp(strength, 0.0f, 1.0f);
}

// WCAG 2 relative luminance of an 8-bit sRGB colour.
double luminance(Rgba8 c) {
    const auto channel = [](std::uint8_t v) {
        const double c = v;
        // The sRGB formula with its constants multiplied by 255, so the byte needs no division
        // first: 12.92 * 255 = 3294.6.
        return c <= 10.0 ? c / 3294.6 : std::pow((c + 14.025) / 269.025, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

bool meets(Rgba8 colour, Rgba8 against, double target) {
    return contrast(colour, against) >= target;
}

}  // namespace

std::optional<float> hue_of(AccentKind kind) {
    switch (kind) {
        case AccentKind::Blue:
            return 0.60f;
        case AccentKind::Violet:
            return 0.79f;
        case AccentKind::Green:
            return 0.36f;
        case AccentKind::Amber:
            return 0.11f;
        case AccentKind::Teal:
            return 0.47f;
        case AccentKind::Neutral:
            break;
    }
    return std::nullopt;
}

Rgba8 default_panel_fill(bool light) {
    return light ? grey(248) : grey(27);
}

Rgba8 warm_base(bool light) {
    Hsva hsv = to_hsva(default_panel_fill(light));
    // A grey has no hue of its own, so hue and saturation are set outright, while the brightness
    // is only shifted.
    hsv.h = warm_hue;
    hsv.s = 0.03f;
    hsv.v = std::clamp(hsv.v + (light ? -0.02f : 0.05f), 0.0f, 1.0f);
    return to_rgba8(hsv);
}

double contrast(Rgba8 a, Rgba8 b) {
    const double la = luminance(a), lb = luminance(b);
    // Putting the lighter colour on top makes the argument order irrelevant: equal colours give 1,
    // black and white 21. The 0.05 also keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgba8 hued(float h, float s, float v) {
    return to_rgba8({h, s, v, 1.0f});
}

float saturation_for(float hue, float value, bool light, double target) {
    // The light theme ignores `target`; `accent` and `filled` search over brightness there
    // instead.
    if (light) return 0.95f;
    const Rgba8 base = warm_base(false);
    for (int i = 0; i < 30; ++i) {
        // Tries 0.95 down to 0.225 and takes the first match, hence the strongest. Less saturation
        // at the same value is brighter, so contrast with the dark base grows along the way. The
        // 0.2 after the loop is not checked against the target.
        const float s = 0.95f - 0.025f * static_cast<float>(i);
        if (meets(hued(hue, s, value), base, target)) return s;
    }
    return 0.2f;
}

Rgba8 accent(AccentKind kind, float strength, bool light) {
    const std::optional<float> hue = hue_of(kind);
    if (!hue) return light ? grey(85) : grey(185);
    strength = clamp_strength(strength);
    // The strength factor runs from 0.55 to 1, so it can only lower the saturation found; in the
    // dark theme that brightens the colour and costs no contrast.
    const float s = saturation_for(*hue, 0.88f, light, 4.5) * (0.55f + 0.45f * strength);
    if (!light) return hued(*hue, s, 0.88f);
    const Rgba8 base = warm_base(true);
    for (int i = 0; i <= 20; ++i) {
        // Darkens from 0.62 towards 0.22 and stops at the brightest value that passes.
        const Rgba8 c = hued(*hue, s, 0.62f - 0.02f * static_cast<float>(i));
        if (meets(c, base, 4.5)) return c;
    }
    return hued(*hue, s, 0.2f);
}

Rgba8 tinted(AccentKind kind, float strength, bool light) {
    const Hsva base = to_hsva(warm_base(light));
    const std::optional<float> hue = hue_of(kind);
    if (!hue) return to_rgba8(base);
    strength = clamp_strength(strength);
    const float s = light ? 0.06f + 0.05f * strength : 0.22f + 0.18f * strength;
    // Keeps the base's brightness and alpha, so only the tint differs between areas; strength 0.5
    // gives saturation 0.31 in the dark theme and 0.085 in the light one.
    return to_rgba8({*hue, s, base.v, base.a});
}

Rgba8 filled(AccentKind kind, float strength, bool light) {
    const std::optional<float> hue = hue_of(kind);
    if (!hue) return light ? grey(115) : grey(180);
    strength = clamp_strength(strength);
    const Rgba8 text = light ? grey(250) : grey(18);
    const float start = light ? 0.44f : 0.84f;
    const float step = light ? -0.02f : 0.02f;
    // The 3.0 here is contrast with the dark base, while the loop below asks for 4.5 against the
    // text colour.
    const float base_saturation = light ? 0.95f : saturation_for(*hue, 0.84f, false, 3.0);
    const float s = base_saturation * (0.6f + 0.4f * strength);
    for (int i = 0; i <= 8; ++i) {
        // Moves away from the text's brightness: 0.44 down to 0.28 in the light theme, 0.84 up to
        // the 0.98 cap in the dark one. If no step passes, the starting value is used.
        const float value = std::clamp(start + step * static_cast<float>(i), 0.05f, 0.98f);
        const Rgba8 c = hued(*hue, s, value);
        if (meets(c, text, 4.5)) return c;
    }
    return hued(*hue, s, start);
}

Rgba8 on_filled(AccentKind kind, float strength, bool light) {
    const Rgba8 fill = filled(kind, strength, light);
    // Measures the actual fill instead of going by the theme, so pass the same arguments as for
    // `filled`; a tie gives the dark text.
    return contrast(fill, grey(18)) >= contrast(fill, grey(250)) ? grey(18) : grey(250);
}

}  // namespace workbench::accent
