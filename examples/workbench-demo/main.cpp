// The workbench in one window: a file list on the left and an outline on the right (resizable by
// their edges, each in its own accent colours), file tabs with a modified file, and the question
// asked before a modified file is closed. Ctrl+T or the toolbar button switches between the dark
// and the light theme, Ctrl+S saves the current file.
//
// workbench_demo [--light] [--question]
//   --light     start in the light theme
//   --question  start by closing the modified file, so that the question shows

#include <SDL_scancode.h>
#include <fmt/format.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/fonts.hpp"
#include "platform/gui/window.hpp"
#include "workbench/apply.hpp"
#include "workbench/command_pressed.hpp"
#include "workbench/confirm_unsaved.hpp"
#include "workbench/dress.hpp"
#include "workbench/edge_panel.hpp"
#include "workbench/file_tabs.hpp"
#include "workbench/fonts.hpp"
#include "workbench/root_window.hpp"

namespace {

using workbench::accent::AccentKind;

// State kept between frames. The panels change `current`, `tempo` and `loop` directly, while tab
// actions go through act() and the question's result through answer(). Tabs are added or removed
// only in those two and in close(), and frame() holds tab actions back while `closing` is set, so
// the index in it stays valid.
struct Demo {
    ImGuiContext* context = nullptr;
    bool light = false;
    std::vector<workbench::FileTab> tabs{{"lantern-walk.track", true, false},
                                         {"tide-clock.track", false, false},
                                         {"a-rather-long-name-for-a-song.track", false, true},
                                         {"organ.track", false, false}};
    // Stays 0 when the last tab goes, so it can equal tabs.size(): check it before indexing.
    std::size_t current = 0;
    std::optional<std::size_t> closing;  // the modified tab whose question is open
    // Only counts up, so closing untitled-1 does not make its number free again.
    int untitled = 0;
    float tempo = 120;
    bool loop = true;
    std::string status = "ready";

    // Needs `context`, which the create hook sets first. `light` is kept as well because the
    // panels pass it on when they apply their accents.
    void set_theme(bool to_light) {
        light = to_light;
        workbench::accent::show_theme(context, light);
    }

    // Removes an unmodified tab at once. For a modified one it only records the index, and the tab
    // stays until answer() calls back here. `i` must be below tabs.size().
    void close(std::size_t i) {
        if (tabs[i].modified) {
            closing = i;
            return;
        }
        // Built before the erase, which destroys or overwrites the name.
        status = fmt::format("closed {}", tabs[i].name);
        tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(i));
        // Keeps `current` in range when the last position is gone: with four tabs and `current` 3,
        // closing tab 3 leaves three and steps back to 2. With no tabs left it stays 0.
        if (current >= tabs.size() && current > 0) --current;
    }

    void act(const workbench::TabAction& action) {
        switch (action.kind) {
            case workbench::TabAction::Kind::Select:
                current = action.index;
                status = fmt::format("showing {}", tabs[current].name);
                break;
            case workbench::TabAction::Kind::Close:
                close(action.index);
                break;
            case workbench::TabAction::Kind::New:
                // A new file starts modified, so closing it asks first.
                tabs.push_back({fmt::format("untitled-{}.track", ++untitled), true, false});
                current = tabs.size() - 1;
                status = "new file";
                break;
        }
    }

    // Call only while `closing` holds an index.
    void answer(workbench::UnsavedChoice choice) {
        // Copied out before the reset, as the branches below still need the index.
        const std::size_t i = *closing;
        closing.reset();
        switch (choice) {
            case workbench::UnsavedChoice::Save:
                // Cleared first, or close() would open the question again instead of removing the
                // tab. Nothing is written to disk.
                tabs[i].modified = false;
                close(i);
                // Set after close(), which puts its own "closed ..." text there.
                status = "saved and closed";
                break;
            case workbench::UnsavedChoice::Discard:
                tabs[i].modified = false;
                close(i);
                status = "changes discarded";
                break;
            case workbench::UnsavedChoice::Cancel:
                status = "kept open";
                break;
        }
    }
};

void toolbar(Demo& demo) {
    // The label names the theme a click leads to, not the one showing. Width 0 fits the button to
    // its label.
    if (ImGui::Button(demo.light ? "Dark theme" : "Light theme",
                      {0, workbench::accent::interaction_height()}))
        demo.set_theme(!demo.light);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Ctrl+T switches the theme, Ctrl+S saves");
}

void file_list(Demo& demo) {
    workbench::Area area = workbench::Area::current();
    const auto applied = workbench::accent::apply(area, AccentKind::Blue, 1.0f, demo.light);
    ImGui::TextUnformatted("Files");
    for (std::size_t i = 0; i < demo.tabs.size(); ++i) {
        // Taken once, before Selectable can change `current`, so that push and pop agree. With
        // `current` 0, a click on row 2 sets it to 2; comparing again afterwards would pop a
        // colour that was never pushed.
        const bool selected = i == demo.current;
        // ImGui draws a selected row's text in the text colour: the area's selection text is asked
        // for by name.
        if (selected)
            ImGui::PushStyleColor(
                ImGuiCol_Text,
                workbench::to_imu32(workbench::extra_colours().selection_stroke.colour));
        // The index keeps rows with equal file names apart, since ImGui derives an item's identity
        // from its label.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(demo.tabs[i].name.c_str(), selected)) demo.current = i;
        ImGui::PopID();
        if (selected) ImGui::PopStyleColor();
    }
}

void outline(Demo& demo) {
    workbench::Area area = workbench::Area::current();
    const auto applied = workbench::accent::apply(area, AccentKind::Violet, 1.0f, demo.light);
    ImGui::TextUnformatted("Outline");
    ImGui::Button("Play", {0, workbench::accent::interaction_height()});
    ImGui::SetNextItemWidth(-1);
    // "##" hides the label, so the format carries the word: the slider itself reads "tempo 120".
    ImGui::SliderFloat("##tempo", &demo.tempo, 40, 240, "tempo %.0f");
    ImGui::Checkbox("loop", &demo.loop);
}

void frame(Demo& demo) {
    const ImGuiIO& io = ImGui::GetIO();
    // Shortcuts rest while the question is open, so Ctrl+S cannot clear the flag it asks about.
    if (!demo.closing && workbench::command_pressed(io, SDL_SCANCODE_T, false))
        demo.set_theme(!demo.light);
    if (!demo.closing && workbench::command_pressed(io, SDL_SCANCODE_S, false) &&
        demo.current < demo.tabs.size()) {
        demo.tabs[demo.current].modified = false;
        demo.status = fmt::format("saved {}", demo.tabs[demo.current].name);
    }

    // Collected while drawing and carried out after root_window returns, because the file list and
    // the document still read the tabs in between.
    std::optional<workbench::TabAction> action;
    workbench::root_window("demo", 0, [&](workbench::Area& root) {
        workbench::top(root, "toolbar").show(root, [&] {
            toolbar(demo);
            action = workbench::file_tabs(workbench::Area::current(), demo.tabs, demo.current);
        });
        workbench::bottom(root, "status").show(root, [&] {
            ImGui::TextUnformatted(demo.status.c_str());
        });
        workbench::left(root, "files").show(root, [&] { file_list(demo); });
        workbench::right(root, "outline").show(root, [&] { outline(demo); });
        workbench::central(root, "document", [&] {
            // A click in the file list shows here in the same frame, a click on a tab in the next.
            if (demo.current < demo.tabs.size()) {
                const workbench::FileTab& tab = demo.tabs[demo.current];
                ImGui::TextUnformatted(tab.name.c_str());
                ImGui::TextDisabled("%s", tab.modified ? "modified" : "saved");
            } else {
                ImGui::TextDisabled("no file open: + makes one");
            }
        });
    });

    // An action that arrives while the question is open is dropped, not kept for later.
    if (action && !demo.closing) demo.act(*action);
    // Not an else: a Close just handled may have set `closing`, and its question then shows in
    // this same frame.
    if (demo.closing) {
        const std::string message =
            fmt::format("\u201C{}\u201D has unsaved changes.", demo.tabs[*demo.closing].name);
        // Without a choice `closing` stays set, and the question is put again next frame.
        if (auto choice = workbench::confirm_unsaved(demo.context, message)) demo.answer(*choice);
    }
}

// Size and name of each face come from the same text style, at the scale 1.0 that the create hook
// also dresses with.
platform::gui::FontRequest fonts() {
    const workbench::TextSizes text = workbench::accent::dressed_style(false, 1.0f).text;
    platform::gui::FontRequest request;
    request.faces.push_back({text.body, false, workbench::font_name(text.body, false)});
    request.faces.push_back({text.heading, false, workbench::font_name(text.heading, false)});
    request.faces.push_back({text.small, false, workbench::font_name(text.small, false)});
    request.faces.push_back({text.monospace, true, workbench::font_name(text.monospace, true)});
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    // Only remembered here, as there is no ImGui context to apply them to until the create hook
    // runs.
    bool start_light = false, start_question = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--light") {
            start_light = true;
        } else if (arg == "--question") {
            start_question = true;
        } else {
            std::fprintf(stderr, "usage: workbench_demo [--light] [--question]\n");
            return 2;
        }
    }

    // The hooks capture it by reference, so it has to outlive run_window.
    Demo demo;
    platform::gui::WindowHooks hooks;
    hooks.create = [&](ImGuiContext* context) {
        ImGui::GetIO().IniFilename = nullptr;  // a demonstration keeps nothing
        demo.context = context;
        workbench::accent::dress(context, 1.0f);
        demo.set_theme(start_light);
        // A failure is reported but does not stop the demo.
        if (auto baked = platform::gui::bake_fonts(*ImGui::GetIO().Fonts, fonts()); !baked)
            std::fprintf(stderr, "workbench_demo: %s\n", baked.error().message().c_str());
        // Tab 0 starts modified, so this sets `closing` to 0 and removes nothing.
        if (start_question) demo.close(0);
    };
    hooks.frame = [&](const platform::gui::FrameInput&) {
        frame(demo);
        return platform::gui::FrameOutput{};
    };
    const platform::gui::WindowOptions options{.title = "Workbench demo",
                                               .width = 900,
                                               .height = 560,
                                               .resizable = true,
                                               .focused = true,
                                               .icon_svg = {}};
    // Exit code 1 means the window failed, 2 an unknown argument.
    if (auto ran = platform::gui::run_window(options, hooks); !ran) {
        std::fprintf(stderr, "workbench_demo: %s\n", ran.error().message().c_str());
        return 1;
    }
    return 0;
}
