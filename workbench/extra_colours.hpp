#pragma once
// Colours of the workbench's visuals that Dear ImGui has no style slot for: the stroke of selected
// items and the link colour. Drawing code asks `extra_colours()`; `accent::apply` overrides them
// for the area it restyles.

#include "workbench/style.hpp"

namespace workbench {

struct ExtraColours {
    Stroke selection_stroke;  // text and outline of selected items
    Rgba8 hyperlink;
};

// The colours for what the current ImGui window draws: those of the innermost enclosing window
// that an `ExtraColoursScope` is open for, else those of the theme the context shows.
ExtraColours extra_colours();

// Makes `colours` the extra colours of the current ImGui window and of the windows inside it while
// the scope lives; the window's previous ones come back when it ends. Open and end it while the
// same window is being drawn.
class ExtraColoursScope {
public:
    explicit ExtraColoursScope(const ExtraColours& colours);
    ~ExtraColoursScope();
    ExtraColoursScope(const ExtraColoursScope&) = delete;
    ExtraColoursScope& operator=(const ExtraColoursScope&) = delete;

private:
    ExtraColours colours_;
    ImGuiStorage* storage_;
    void* previous_;
};

}  // namespace workbench
