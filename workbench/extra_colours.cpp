#include "workbench/extra_colours.hpp"

#include <imgui_internal.h>

#include "workbench/dress.hpp"

namespace workbench {
namespace {

// The open scope of a window is found through the window's state storage, which lives as long as
// the window; the scope puts the previous entry back when it ends, so nothing outlives it.
ImGuiID scope_key() {
    static const ImGuiID key = ImHashStr("workbench::extra_colours");
    return key;
}

}  // namespace

ExtraColours extra_colours() {
    for (ImGuiWindow* window = ImGui::GetCurrentWindowRead(); window != nullptr;
         window = window->ParentWindow) {
        if (const void* open = window->StateStorage.GetVoidPtr(scope_key()))
            return *static_cast<const ExtraColours*>(open);
    }
    const Visuals visuals = accent::shown_style(ImGui::GetCurrentContext()).visuals;
    return {visuals.selection_stroke, visuals.hyperlink};
}

ExtraColoursScope::ExtraColoursScope(const ExtraColours& colours)
    : colours_(colours), storage_(&ImGui::GetCurrentWindow()->StateStorage) {
    previous_ = storage_->GetVoidPtr(scope_key());
    storage_->SetVoidPtr(scope_key(), &colours_);
}

ExtraColoursScope::~ExtraColoursScope() {
    storage_->SetVoidPtr(scope_key(), previous_);
}

}  // namespace workbench
