/*
 * Rewrites text into what the glyph atlas can draw and finds baked fonts by their generated names.
 * `shown` decodes one character at a time and passes those up to U+FFFF to `note_if_missing`,
 * which queues the ones the first font lacks. `take_new_characters` empties that queue, while the
 * record of what was asked stays.
 */
#include "workbench/fonts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/text.hpp"
#include "platform/gui/fonts.hpp"

namespace workbench {
namespace {

// Characters asked for once are not asked for again, also when no font has them.
struct NewCharacters {
    std::u32string asked;
    std::u32string pending;
};

NewCharacters& new_characters() {
    static NewCharacters characters;
    return characters;
}

void note_if_missing(char32_t c) {
    if (c < 0x80 || ImGui::GetCurrentContext() == nullptr) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Only the first font decides. The lookup without fallback gives null for an absent glyph
    // rather than the replacement glyph. The cast keeps the value, since `shown` passes nothing
    // above U+FFFF.
    if (atlas->Fonts.empty() ||
        atlas->Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr)
        return;
    NewCharacters& characters = new_characters();
    if (characters.asked.find(c) != std::u32string::npos) return;
    characters.asked.push_back(c);
    characters.pending.push_back(c);
}

}  // namespace

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const common::Decoded d = common::decode_utf8(text, i);
        bool mapped = false;
        if (d.valid && d.value > 0xFFFF) {
            const auto* glyph = std::ranges::find(astral_glyphs, d.value, &AstralGlyph::codepoint);
            common::append_utf8(out, glyph != astral_glyphs.end() ? char32_t{glyph->slot}
                                                                  : platform::gui::missing_glyph);
            mapped = true;
        } else if (d.valid) {
            note_if_missing(d.value);
        }
        // Bytes that do not decode also land here and are copied unchanged.
        if (!mapped) out.append(text.substr(i, d.length));
        i += d.length;
    }
    return out;
}

std::u32string take_new_characters() {
    return std::exchange(new_characters().pending, {});
}

std::string font_name(float size, bool monospace) {
    return fmt::format("{}, {}px", monospace ? "monospace" : "proportional", size);
}

ImFont* font_of_size(float size, bool monospace) {
    // 14.0f is formatted as "14", so a font matches only if its name was built with the same size
    // and kind.
    const std::string wanted = font_name(size, monospace);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (ImFont* font : atlas->Fonts) {
        if (font->ConfigData != nullptr && wanted == font->ConfigData->Name) return font;
    }
    return ImGui::GetFont();
}

}  // namespace workbench
