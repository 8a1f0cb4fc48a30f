#pragma once
// The main window, drawn every frame from `App` (Dear ImGui's immediate mode: nothing is kept
// between frames but App and the toolkit's own memory). `tallowhorn_ui` acts on the clicks of the
// frame at once. The plain functions before it say what the window shows, for the drawing and for
// tests.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/file_dialogs.hpp"
#include "workbench/area.hpp"
#include "workbench/panel.hpp"

namespace app {

// Characters of the transport, the volume label and the speed label.
namespace glyph {
inline constexpr const char* stop = "\u23F9";
inline constexpr const char* previous = "\u23EE";
inline constexpr const char* pause = "\u23F8";
inline constexpr const char* play = "\u23F5";
inline constexpr const char* next = "\u23ED";
inline constexpr const char* shuffle = "\U0001F500";
inline constexpr const char* volume = "\U0001F50A";
inline constexpr const char* speed = "\u23E9";
}  // namespace glyph

// Colours of the message lines and the subtitle box.
inline constexpr ImU32 error_colour = IM_COL32(255, 0, 0, 255);
inline constexpr ImU32 warning_colour = IM_COL32(255, 255, 0, 255);
inline constexpr ImU32 subtitle_fill = IM_COL32(0, 0, 0, 160);
inline constexpr ImU32 subtitle_text = IM_COL32(255, 255, 255, 255);

// What one frame exchanges with the window around it.
struct WindowIo {
    std::vector<std::filesystem::path> dropped;  // in: dropped on the window in this frame
    FileDialogs* dialogs = nullptr;              // in: none when no dialog can be opened
    std::optional<std::chrono::milliseconds> repaint_after;  // out
};

// The toolbar's title: the song that plays (programs with jumps), else the file name of the last
// file that loaded, else the hint.
std::string title_text(const App& app);

// The progress row: empty, only the elapsed label, or labels around a bar.
struct Progress {
    enum class Kind { Empty, Label, Bar } kind = Kind::Empty;
    double elapsed = 0;  // seconds
    double total = 0;
    bool seekable = false;
    float fraction = 0;  // of the bar that is filled
};
Progress progress_of(const App& app);

// A speed set on the slider: 1 within 3 % of it, so that the slider finds normal speed again.
float snapped_speed(float speed);

// The label of a playlist row.
std::string row_label(const std::filesystem::path& path);

// One frame of the window's contents in `root`.
void tallowhorn_ui(App& app, workbench::Area& root, WindowIo& io);

// The window's single panel: the player itself.
class Main final : public workbench::Panel {
public:
    Main(App& app, WindowIo& io) : app_(app), io_(io) {}
    void ui(workbench::Area& area) override { tallowhorn_ui(app_, area, io_); }
    std::string title() const override { return "Sound"; }

private:
    App& app_;
    WindowIo& io_;
};

// A whole frame: a root area over the whole display holding `Main`.
void draw_frame(App& app, WindowIo& io);

}  // namespace app
