#pragma once
// Fonts of the window. Dear ImGui draws each font at the size it was baked at, so the window's
// fonts are baked once per size and found again by size. Its characters are 16-bit: symbols above
// U+FFFF are baked into private-use slots, and `shown` maps text onto those slots before drawing.

#include <imgui.h>

#include <array>
#include <string>
#include <string_view>

namespace workbench {

struct AstralGlyph {
    char32_t codepoint;  // the character as written
    ImWchar slot;        // the private-use character its glyph is baked under
};

inline constexpr std::array<AstralGlyph, 2> astral_glyphs{{
    {U'\U0001F500', 0xE000},  // shuffle
    {U'\U0001F50A', 0xE001},  // speaker
}};

// `text` as the atlas can draw it: every character of `astral_glyphs` replaced by its slot, every
// other character above U+FFFF (which ImGui's 16-bit characters cannot name) by a box. Characters
// up to U+FFFF that the baked fonts lack are noted for `take_new_characters`.
std::string shown(std::string_view text);

// Characters that `shown` met and that the fonts lacked, each reported once in the process's
// life: the window bakes them in before its next frame.
std::u32string take_new_characters();

// Names given to baked fonts so that they can be found again: "proportional, 14px" and
// "monospace, 13px".
std::string font_name(float size, bool monospace);

// The baked font of that size and kind, or the default font when there is none.
ImFont* font_of_size(float size, bool monospace = false);

}  // namespace workbench
