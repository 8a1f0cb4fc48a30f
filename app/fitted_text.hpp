#pragma once
// Texts that may be longer than their place (file names, error lines): cut to the width they have,
// ended with "…", and shown whole in a tooltip while the pointer rests on them.

#include <imgui.h>

#include <string>
#include <string_view>

namespace app {

// `text` when it fits in `width` points drawn with `font` at `size`; otherwise its longest start
// (whole characters, trailing spaces dropped) followed by "…" that fits, or "…" alone.
std::string fit_text(const ImFont& font, float size, std::string_view text, float width);

// Draws `text` (already as the atlas draws it, see workbench::shown) in the current font and
// `colour`, fitted to the width left on the line; the whole text in a tooltip on hover when it was
// cut.
void fitted_label(const std::string& text, ImU32 colour);

// The whole text in a tooltip, wrapped to the window, when the last item is hovered.
void whole_text_tooltip(const std::string& text);

}  // namespace app
