#pragma once
// Restyling one area of the window in an accent colour: its background tinted, its widgets filled
// and outlined in the kind's colours. The change holds for what the area draws while the returned
// `AppliedStyle` lives, within the current frame.

#include <imgui.h>

#include <array>
#include <memory>
#include <utility>

#include "workbench/accent.hpp"
#include "workbench/area.hpp"
#include "workbench/extra_colours.hpp"
#include "workbench/style.hpp"

namespace workbench::accent {

// `from` moved towards `to` by `fraction` per 8-bit channel, alpha included, rounded to nearest.
Rgba8 mix(Rgba8 from, Rgba8 to, double fraction);

// `base` with the colours of an area of `kind`: backgrounds tinted, widget fills mixed from the
// tint towards `filled`, outlines and links in `accent`, selections in `filled` with text in
// `on_filled`. Everything else of `base` stays.
Visuals applied_visuals(const Visuals& base, AccentKind kind, float strength, bool light);

// The ImGui colour slots `apply` sets: those that show the parts of the visuals it changes.
inline constexpr std::array<ImGuiCol, 22> applied_slots{ImGuiCol_WindowBg,
                                                        ImGuiCol_PopupBg,
                                                        ImGuiCol_TitleBg,
                                                        ImGuiCol_TitleBgCollapsed,
                                                        ImGuiCol_TableHeaderBg,
                                                        ImGuiCol_Button,
                                                        ImGuiCol_Tab,
                                                        ImGuiCol_ButtonHovered,
                                                        ImGuiCol_FrameBgHovered,
                                                        ImGuiCol_HeaderHovered,
                                                        ImGuiCol_TabHovered,
                                                        ImGuiCol_ButtonActive,
                                                        ImGuiCol_FrameBgActive,
                                                        ImGuiCol_HeaderActive,
                                                        ImGuiCol_TitleBgActive,
                                                        ImGuiCol_TabActive,
                                                        ImGuiCol_TabUnfocusedActive,
                                                        ImGuiCol_Header,
                                                        ImGuiCol_PlotHistogram,
                                                        ImGuiCol_SliderGrab,
                                                        ImGuiCol_SliderGrabActive,
                                                        ImGuiCol_Border};

// The restyling of one area; the previous style comes back when it ends. Keep it while the area's
// contents are drawn and let it end before the area's ImGui window does.
class AppliedStyle {
public:
    ~AppliedStyle();
    AppliedStyle(AppliedStyle&& other) noexcept = default;
    AppliedStyle& operator=(AppliedStyle&&) = delete;
    AppliedStyle(const AppliedStyle&) = delete;
    AppliedStyle& operator=(const AppliedStyle&) = delete;

private:
    friend AppliedStyle apply(const Area& area, AccentKind kind, float strength, bool light);
    explicit AppliedStyle(const Visuals& visuals);

    std::unique_ptr<ExtraColoursScope> extras_;  // none once moved from
};

// Paints the full rectangle of `area` (the current ImGui window) in the area's tint beneath what it
// draws next, and restyles what follows with `applied_visuals` of the shown theme.
[[nodiscard]] AppliedStyle apply(const Area& area, AccentKind kind, float strength, bool light);

}  // namespace workbench::accent
