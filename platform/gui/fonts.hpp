#pragma once
// The window's fonts: files found through fontconfig and baked into Dear ImGui's atlas. A symbol
// font is merged into every text font for the symbols the window draws; symbols above U+FFFF (which
// ImGui's 16-bit characters cannot name) are rasterised into private-use slots of each text font.
// Characters of other scripts (file names in Japanese, Hebrew, ...) are baked as texts ask for
// them, each from a fallback font that fontconfig names for it. A character no font has draws as a
// box.

#include <imgui.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace platform::gui {

struct FontFace {
    float size = 14;
    bool monospace = false;
    std::string name;  // stored as the font's name in the atlas
};

struct AstralSlot {
    char32_t codepoint;
    ImWchar slot;
};

struct FontRequest {
    std::vector<FontFace> faces;     // the first one becomes the default font
    std::u32string symbols;          // characters up to U+FFFF taken from the symbol font
    std::vector<AstralSlot> astral;  // characters above U+FFFF and their private-use slots
    // Characters up to U+FFFF beyond the text fonts' ranges that the window's texts hold; each is
    // taken from the text font when it has it, else from a fallback font.
    std::u32string extra;
    // Pixels per point: faces are baked at their size times this and drawn at their size, so that
    // text on a scaled desktop is sharp.
    float scale = 1;
};

// The character drawn for one that no baked font has.
inline constexpr char32_t missing_glyph = U'\u25A1';

// A font file (and the face within it) that covers some characters.
struct FallbackFont {
    std::string file;
    int index = 0;
    std::u32string characters;
};

// The fonts that cover `characters`, each character in the font fontconfig ranks best for it among
// monochrome outline fonts, fonts in order of first use. Characters no installed font covers are
// left out.
std::vector<FallbackFont> fallback_fonts(const std::u32string& characters);

// The file of the best installed font that covers every character of `characters`; monochrome
// outlines only. None when no installed font covers them all.
std::optional<std::string> find_font_file(const std::string& family,
                                          const std::u32string& characters, bool monospace);

// Adds the requested fonts to `atlas` and builds it. Fonts that cannot be found fall back to
// ImGui's built-in font; the error then names what is missing, but the atlas is usable either way.
std::expected<void, common::TextError> bake_fonts(ImFontAtlas& atlas, const FontRequest& request);

}  // namespace platform::gui
