#include "workbench/file_tabs.hpp"

#include <imgui_internal.h>

#include "common/text.hpp"
#include "workbench/dress.hpp"
#include "workbench/extra_colours.hpp"

namespace workbench {
namespace {

constexpr std::size_t shown_characters = 17;
constexpr std::size_t shown_characters_modified = 15;
// Horizontal shift of a glyph's top against its bottom, as a fraction of its height: ImGui has no
// italic face of the text font, so dimmed labels are slanted.
constexpr float italic_slant = 0.2f;

void tooltip(std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
}

// Text drawn into `clip` at `size`, its glyphs slanted when `italic`.
void label_text(ImDrawList* draw, const ImRect& clip, ImVec2 at, float size, ImU32 colour,
                const std::string& text, bool italic) {
    draw->PushClipRect(clip.Min, clip.Max, true);
    const int first = draw->VtxBuffer.Size;
    draw->AddText(ImGui::GetFont(), size, at, colour, text.c_str(), text.c_str() + text.size());
    if (italic) {
        const float bottom = at.y + size;
        for (int i = first; i < draw->VtxBuffer.Size; ++i) {
            ImDrawVert& v = draw->VtxBuffer[i];
            v.pos.x += (bottom - v.pos.y) * italic_slant;
        }
    }
    draw->PopClipRect();
}

// The text size at which `text` fits `width`: the font's own when it does, else smaller down to
// `smallest`. Labels are cut by characters, and wide fonts need the room.
float fitting_size(const std::string& text, float width, float smallest) {
    const float size = ImGui::GetFontSize();
    const float wide = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size()).x;
    if (wide <= width || wide <= 0) return size;
    return std::max(size * width / wide, std::min(smallest, size));
}

// One tab: a selectable button of the tab width and `height`. True when clicked.
bool tab_button(const std::string& label, bool selected, bool dimmed, float height) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID("##tab");
    const ImVec2 at = window->DC.CursorPos;
    const ImRect bb(at, {at.x + tab_width, at.y + height});
    const float text_offset = std::max((height - ImGui::GetFontSize()) * 0.5f, 0.0f);
    ImGui::ItemSize(bb.GetSize(), text_offset);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);

    ImDrawList* draw = window->DrawList;
    const Stroke selection = extra_colours().selection_stroke;
    if (selected) {
        draw->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_Header),
                            style.FrameRounding);
        if (selection.width > 0)
            draw->AddRect(bb.Min, bb.Max, to_imu32(selection.colour), style.FrameRounding, 0,
                          selection.width);
    } else if (hovered || held) {
        draw->AddRectFilled(
            bb.Min, bb.Max,
            ImGui::GetColorU32(held ? ImGuiCol_HeaderActive : ImGuiCol_HeaderHovered),
            style.FrameRounding);
    }
    const ImU32 colour = dimmed     ? ImGui::GetColorU32(ImGuiCol_TextDisabled)
                         : selected ? to_imu32(selection.colour)
                                    : ImGui::GetColorU32(ImGuiCol_Text);
    const ImRect inner(bb.Min.x + style.FramePadding.x, bb.Min.y, bb.Max.x - style.FramePadding.x,
                       bb.Max.y);
    // Slanted glyphs lean out to the right by a fifth of their height.
    const float lean = dimmed ? italic_slant * ImGui::GetFontSize() : 0.0f;
    // Never below the theme's small text.
    const float smallest = accent::shown_style(ImGui::GetCurrentContext()).text.small;
    const float size = fitting_size(label, inner.GetWidth() - lean, smallest);
    label_text(draw, inner, {inner.Min.x, bb.Min.y + (height - size) * 0.5f}, size, colour, label,
               dimmed);
    return clicked;
}

}  // namespace

std::string tab_label(std::string_view name, bool modified) {
    const std::size_t keep = modified ? shown_characters_modified : shown_characters;
    std::size_t end = 0;
    for (std::size_t count = 0; end < name.size() && count < keep; ++count)
        end += common::decode_utf8(name, end).length;
    std::string label(name.substr(0, end));
    if (end < name.size()) label += "\u2026";
    if (modified) label += " \u2022";
    return label;
}

std::optional<TabAction> file_tabs(const Area& area, std::span<const FileTab> tabs,
                                   std::size_t current) {
    const float height = accent::interaction_height();
    const ImGuiID id = area.id_of("file_tabs");
    // The scroll bar takes room below the row only when the row did not fit in the last frame.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const float width = ImGui::GetContentRegionAvail().x;
    const bool scrolls = storage->GetFloat(id, 0.0f) > width;
    const float bar = scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0f;

    std::optional<TabAction> action;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::BeginChild(id, {width, height + bar}, false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PopStyleVar();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const FileTab& tab = tabs[i];
        ImGui::PushID(static_cast<int>(i));
        if (tab_button(tab_label(tab.name, tab.modified), i == current, tab.dimmed, height))
            action = TabAction::select(i);
        tooltip(tab.name);
        ImGui::SameLine();
        if (ImGui::SmallButton("\u00D7")) action = TabAction::close(i);
        tooltip("Close");
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine();
        ImGui::PopID();
    }
    // Its text on the tabs' line, so that the row stays one tab high.
    const float text_offset = std::max((height - ImGui::GetFontSize()) * 0.5f, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        {ImGui::GetStyle().FramePadding.x, text_offset});
    if (ImGui::Button("+", {0, height})) action = TabAction::new_file();
    ImGui::PopStyleVar();
    tooltip("New");
    const ImGuiWindow* row = ImGui::GetCurrentWindow();
    storage->SetFloat(id, row->DC.CursorMaxPos.x - row->DC.CursorStartPos.x);
    ImGui::EndChild();
    return action;
}

}  // namespace workbench
