#include "workbench/fonts.hpp"

#include <fmt/format.h>

#include <cmath>

#include "common/text.hpp"

namespace workbench {

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const common::Decoded d = common::decode_utf8(text, i);
        bool mapped = false;
        if (d.valid) {
            for (const AstralGlyph& glyph : astral_glyphs) {
                if (glyph.codepoint == d.value) {
                    common::append_utf8(out, glyph.slot);
                    mapped = true;
                    break;
                }
            }
        }
        if (!mapped) out.append(text.substr(i, d.length));
        i += d.length;
    }
    return out;
}

std::string font_name(float size, bool monospace) {
    return fmt::format("{}, {}px", monospace ? "monospace" : "proportional", size);
}

ImFont* font_of_size(float size, bool monospace) {
    const std::string wanted = font_name(size, monospace);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (ImFont* font : atlas->Fonts) {
        if (font->ConfigData != nullptr && wanted == font->ConfigData->Name) return font;
    }
    return ImGui::GetFont();
}

}  // namespace workbench
