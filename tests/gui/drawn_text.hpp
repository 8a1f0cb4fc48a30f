#pragma once
// Text read back from Dear ImGui's draw data, for tests of frames drawn without any backend: every
// glyph quad is mapped back to its character through the font atlas, and glyphs that follow each
// other on a line are joined into runs (a gap wider than a thin space becomes ' '). Text drawn
// smaller or larger than its font is read too.

#include <imgui.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/text.hpp"

namespace gui_test {

// A line of text as drawn: its characters, colour and where it starts.
struct TextRun {
    std::string text;
    ImU32 colour = 0;
    ImVec2 min, max;  // of the first glyph's top left and the last glyph's bottom right
    float slant = 0;  // how far the first glyph's top edge lies right of its bottom edge
    unsigned alpha() const { return colour >> IM_COL32_A_SHIFT; }
    ImVec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

inline std::vector<TextRun> drawn_text(const ImFontAtlas& atlas, const ImDrawData& data) {
    std::map<std::array<float, 4>, const ImFontGlyph*> glyphs;
    for (const ImFont* font : atlas.Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) glyphs.emplace(std::array{g.U0, g.V0, g.U1, g.V1}, &g);
    std::vector<TextRun> runs;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data.CmdLists[l]->VtxBuffer;
        float line = NAN, right = NAN;
        for (int i = 0; i + 3 < v.Size;) {
            const auto found = glyphs.find({v[i].uv.x, v[i].uv.y, v[i + 2].uv.x, v[i + 2].uv.y});
            if (found == glyphs.end() || v[i + 1].uv.x != v[i + 2].uv.x ||
                v[i + 3].uv.x != v[i].uv.x) {
                ++i;
                continue;
            }
            const ImFontGlyph& g = *found->second;
            // Text drawn at another size than the font's is scaled; positions are taken from the
            // bottom left corner, as slanted text moves only the tops.
            const float scale = g.Y1 > g.Y0 ? (v[i + 2].pos.y - v[i].pos.y) / (g.Y1 - g.Y0) : 1.0f;
            const float top = v[i].pos.y - g.Y0 * scale, left = v[i + 3].pos.x - g.X0 * scale;
            const bool same_line =
                std::fabs(top - line) < 2 && left > right - 2 && left < right + 14 * scale;
            if (!same_line)
                runs.push_back({"", v[i].col, v[i].pos, v[i + 2].pos, v[i].pos.x - v[i + 3].pos.x});
            else if (left > right + 2.5f * scale)
                runs.back().text += ' ';
            common::append_utf8(runs.back().text, g.Codepoint);
            runs.back().max = v[i + 2].pos;
            line = top;
            right = left + g.AdvanceX * scale;
            i += 4;
        }
    }
    return runs;
}

// The first run that contains `text`.
inline std::optional<TextRun> find_text(const std::vector<TextRun>& runs, const std::string& text) {
    for (const TextRun& run : runs)
        if (run.text.find(text) != std::string::npos) return run;
    return std::nullopt;
}

}  // namespace gui_test
