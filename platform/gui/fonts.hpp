#pragma once
// The window's fonts: files found through fontconfig and baked into Dear ImGui's atlas. A symbol
// font is merged into every text font for the symbols the window draws; symbols above U+FFFF (which
// ImGui's 16-bit characters cannot name) are rasterised into private-use slots of each text font.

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
};

// The file of the best installed font that covers every character of `characters`; monochrome
// outlines only. None when no installed font covers them all.
std::optional<std::string> find_font_file(const std::string& family,
                                          const std::u32string& characters, bool monospace);

// Adds the requested fonts to `atlas` and builds it. Fonts that cannot be found fall back to
// ImGui's built-in font; the error then names what is missing, but the atlas is usable either way.
std::expected<void, common::TextError> bake_fonts(ImFontAtlas& atlas, const FontRequest& request);

}  // namespace platform::gui
