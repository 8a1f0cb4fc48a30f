/*
 * Cuts a text to a given width and draws the result as a label. The label measures the room left
 * on the line, has a fitted copy made, draws that, and compares it with the original to learn
 * whether a tooltip is due. Drawing and hovering use ImGui's current window, font and last item,
 * so both need an open frame.
 */
#include "app/fitted_text.hpp"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "common/text.hpp"

namespace app {
namespace {

constexpr std::string_view ellipsis = "\u2026";

float text_width(const ImFont& font, float size, std::string_view text) {
    // FLT_MAX and 0 switch off the width limit and the wrapping, so a long text is measured
    // unbroken.
    return const_cast<ImFont&>(font)
        .CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size())
        .x;
}

}  // namespace

std::string fit_text(const ImFont& font, float size, std::string_view text, float width) {
    if (text_width(font, size, text) <= width) return std::string(text);
    // Cut only between characters: the ends of each character's bytes.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size();) {
        // Each step must move on by at least one byte or the loop would not end. "aé" gives the
        // ends 1 and 3.
        i += common::decode_utf8(text, i).length;
        ends.push_back(i);
    }
    const float room = width - text_width(font, size, ellipsis);
    // The widths of starts grow with their length: the longest that fits, by halving.
    std::size_t low = 0, high = ends.size();  // starts of `low` characters fit, of `high` do not
    // With 5 characters of which 3 fit: 2 fits, 3 fits, 4 does not, so low ends at 3. A low of 0
    // is never measured, which leaves "…" alone even when the room is negative.
    while (high - low > 1) {
        const std::size_t mid = (low + high) / 2;
        if (text_width(font, size, text.substr(0, ends[mid - 1])) <= room)
            low = mid;
        else
            high = mid;
    }
    std::string_view start = text.substr(0, low == 0 ? 0 : ends[low - 1]);
    while (!start.empty() && start.back() == ' ') start.remove_suffix(1);
    return std::string(start) + std::string(ellipsis);
}

void whole_text_tooltip(const std::string& text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(std::max(ImGui::GetIO().DisplaySize.x - 40.0f, 100.0f));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void fitted_label(const std::string& text, ImU32 colour) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    const std::string fitted = fit_text(*ImGui::GetFont(), ImGui::GetFontSize(), text, width);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(fitted.c_str());
    ImGui::PopStyleColor();
    // Must directly follow the label, since the tooltip asks about the last item drawn.
    if (fitted != text) whole_text_tooltip(text);
}

}  // namespace app
