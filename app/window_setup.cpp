/*
 * Applies the workbench's look to the ImGui context and lists the faces and symbols to load, with
 * text sizes taken from that same theme.
 */
#include "app/window_setup.hpp"

#include <algorithm>

#include "workbench/fonts.hpp"

namespace app {

void configure_style(ImGuiContext* context) {
    workbench::accent::dress(context, 1.0f);
}

platform::gui::FontRequest font_request() {
    const workbench::TextSizes text = workbench::accent::dressed_style(false, 1.0f).text;
    platform::gui::FontRequest request;
    // The body size first: it becomes the default font.
    for (float size : {text.body, 16.0f, text.heading, text.small, text.button}) {
        // Sizes that coincide share one face: were text.small also 16, the request would hold 16
        // once.
        const bool known =
            std::ranges::any_of(request.faces, [&](const auto& f) { return f.size == size; });
        if (!known) request.faces.push_back({size, false, workbench::font_name(size, false)});
    }
    // Skips the size test, since a proportional face of equal size cannot replace it.
    request.faces.push_back({text.monospace, true, workbench::font_name(text.monospace, true)});
    request.symbols = U"\u23E9\u23ED\u23EE\u23F5\u23F8\u23F9\u2022\u2026\u00D7";
    for (const workbench::AstralGlyph& glyph : workbench::astral_glyphs)
        request.astral.push_back({glyph.codepoint, glyph.slot});
    return request;
}

}  // namespace app
