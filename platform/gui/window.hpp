#pragma once
// The native window: SDL2 video with Dear ImGui drawn through SDL's renderer. `run_window` opens
// the window, calls `create` once with the GUI context, then `frame` for every frame until the
// window is closed. Frames are drawn on input, when a frame asks for a repaint, and twice more
// after each input so that layouts measured in one frame settle in the next.

#include <imgui.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace platform::gui {

struct WindowOptions {
    std::string title;  // window title and application id
    int width = 440;    // inner size in logical points
    int height = 280;
    bool resizable = false;
    bool focused = true;
    std::string icon_svg;  // the window's icon; none when empty
};

struct FrameInput {
    std::vector<std::filesystem::path> dropped;  // paths dropped on the window since the last frame
};

struct FrameOutput {
    std::optional<std::chrono::milliseconds> repaint_after;  // none: redraw only on input
    bool raise = false;  // bring the window to the front and give it the keyboard
    bool close = false;  // end the window as if the user had closed it
};

struct WindowHooks {
    std::function<void(ImGuiContext*)> create;
    std::function<FrameOutput(const FrameInput&)> frame;
    // After each frame, before it is shown: true when the font atlas was rebuilt (texts of the
    // frame held characters it lacked). The frame is then drawn again instead of being shown.
    std::function<bool()> refresh_fonts;
};

// The window is sized in points and drawn at the desktop's scale (desktop_scale.hpp): `create`
// finds that scale as ImGui's io.DisplayFramebufferScale, to bake its fonts at it.
// Returns when the window is closed, or with the framework's error when it cannot be opened. When
// no display exists (SDL falling back to its "offscreen" or "dummy" video driver without the user
// having asked for one) that is an error too: the window would be invisible.
std::expected<void, common::TextError> run_window(const WindowOptions& options,
                                                  const WindowHooks& hooks);

// Makes the running window draw a frame soon, waking its wait for input. Safe from any thread;
// does nothing when no window runs.
void wake_window();

}  // namespace platform::gui
