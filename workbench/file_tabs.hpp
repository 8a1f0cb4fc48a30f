#pragma once
// A row of file tabs: one fixed-width tab per open file with a close button, and a button for a new
// file, in a scroll area that scrolls sideways when the row is wider than the space.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "workbench/area.hpp"

namespace workbench {

struct FileTab {
    std::string name;
    bool modified = false;  // shown with " •"
    bool dimmed = false;    // shown weak and italic
};

// What a click on the row asked for.
struct TabAction {
    enum class Kind : std::uint8_t { Select, Close, New };
    Kind kind = Kind::New;
    std::size_t index = 0;  // the tab, for Select and Close

    static TabAction select(std::size_t i) { return {Kind::Select, i}; }
    static TabAction close(std::size_t i) { return {Kind::Close, i}; }
    static TabAction new_file() { return {Kind::New, 0}; }
    bool operator==(const TabAction&) const = default;
};

// The width of every tab, in points.
inline constexpr float tab_width = 120.0f;

// The text of a tab: the first 17 characters of `name` (15 when modified), "…" when that left
// characters out, and " •" when modified. Characters are Unicode scalar values.
std::string tab_label(std::string_view name, bool modified);

// Draws the row in `area` (the current ImGui window) at the cursor: for each tab its label, the
// one at `current` selected and framed, with the full name as tooltip; a "×" button ("Close")
// after each; a "+" button ("New") at the end. Returns the action of this frame's click, if any.
std::optional<TabAction> file_tabs(const Area& area, std::span<const FileTab> tabs,
                                   std::size_t current);

}  // namespace workbench
