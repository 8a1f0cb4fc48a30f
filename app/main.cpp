// The player's entry point: every argument is a path to open; the window runs until closed.

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/app.hpp"
#include "app/desktop_controls.hpp"
#include "app/file_dialogs.hpp"
#include "app/icon_svg.hpp"
#include "app/window.hpp"
#include "app/window_setup.hpp"
#include "common/malloc_arenas.hpp"
#include "platform/gui/window.hpp"
#include "workbench/fonts.hpp"

int main(int argc, char** argv) {
    common::bound_malloc_arenas();
    // GTK's settings would otherwise look for a D-Bus session and complain on stderr without one.
    setenv("GSETTINGS_BACKEND", "memory", 0);

    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) paths.emplace_back(argv[i]);

    std::optional<app::App> state;
    // Declared after the state so that its bus thread ends before the state goes.
    std::optional<app::DesktopControls> desktop;
    app::NativeFileDialogs dialogs;
    platform::gui::WindowHooks hooks;
    platform::gui::FontRequest fonts = app::font_request();
    hooks.create = [&](ImGuiContext* context) {
        app::configure_style(context);
        fonts.scale = ImGui::GetIO().DisplayFramebufferScale.x;
        if (auto baked = platform::gui::bake_fonts(*ImGui::GetIO().Fonts, fonts); !baked)
            fmt::print(stderr, "tallowhorn: {}\n", baked.error().message());
        state.emplace();
        state->wake_window = platform::gui::wake_window;
        desktop.emplace(platform::gui::wake_window);
        if (!paths.empty()) state->open_paths(paths);
    };
    hooks.frame = [&](const platform::gui::FrameInput& input) {
        // What the desktop's media controls asked for acts before the frame draws, as a click
        // would.
        const app::WindowRequests requests = desktop->take_commands(*state);
        app::WindowIo io;
        io.dropped = input.dropped;
        io.dialogs = &dialogs;
        app::draw_frame(*state, io);
        desktop->publish(*state);
        return platform::gui::FrameOutput{io.repaint_after, requests.raise, requests.close};
    };

    // Names in other scripts: their characters are baked in as they are first shown. A missing
    // font was reported at start-up.
    hooks.refresh_fonts = [&] {
        const std::u32string more = workbench::take_new_characters();
        if (more.empty()) return false;
        fonts.extra += more;
        (void)platform::gui::bake_fonts(*ImGui::GetIO().Fonts, fonts);
        return true;
    };

    const platform::gui::WindowOptions options{.title = "Tallowhorn",
                                               .width = 440,
                                               .height = 280,
                                               .resizable = false,
                                               .focused = true,
                                               .icon_svg = std::string(app::icon_svg)};
    if (auto ran = platform::gui::run_window(options, hooks); !ran) {
        fmt::print(stderr, "tallowhorn: {}\n", ran.error().message());
        return 1;
    }
    return 0;
}
