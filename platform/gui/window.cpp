#include "platform/gui/window.hpp"

#include <SDL.h>
#include <fmt/format.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/gui/desktop_scale.hpp"
#include "platform/gui/window_icon.hpp"

namespace platform::gui {
namespace {

// Whether SDL's event queue takes events from other threads: only while the window runs, so that
// a wake from another thread never meets the queue being torn down.
std::mutex wake_mutex;
bool wake_open = false;

struct WakeOpen {
    WakeOpen() {
        std::lock_guard lock(wake_mutex);
        wake_open = true;
    }
    ~WakeOpen() {
        std::lock_guard lock(wake_mutex);
        wake_open = false;
    }
};

common::TextError sdl_error(std::string_view what) {
    return common::TextError(fmt::format("{}: {}", what, SDL_GetError()));
}

// Everything SDL and ImGui hold for the window, released in reverse order.
struct Session {
    bool sdl = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    ImGuiContext* context = nullptr;
    bool platform_backend = false, renderer_backend = false;

    ~Session() {
        if (renderer_backend) ImGui_ImplSDLRenderer_Shutdown();
        if (platform_backend) ImGui_ImplSDL2_Shutdown();
        if (context != nullptr) ImGui::DestroyContext(context);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (sdl) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

// ImGui keeps its widget memory in an ini file; ours lives in the user's data folder rather than in
// whatever folder the player was started from.
std::string ini_path(const std::string& app) {
    std::filesystem::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0')
        base = data;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        base = std::filesystem::path(home) / ".local" / "share";
    else
        return {};
    std::error_code ignored;
    const std::filesystem::path folder = base / app;
    std::filesystem::create_directories(folder, ignored);
    if (!std::filesystem::is_directory(folder, ignored)) return {};
    return (folder / "imgui.ini").string();
}

// SDL names the window for the desktop (the X11 class, the Wayland application id) after the
// program file unless these environment variables say otherwise; it reads them, not hints, when
// video starts and when a window is made. They are set for that time only, and a value the user
// set is left alone.
class WindowClassNames {
public:
    explicit WindowClassNames(const std::string& name) {
        for (const char* variable : variables) {
            if (std::getenv(variable) != nullptr) continue;
            setenv(variable, name.c_str(), 0);
            ours_.push_back(variable);
        }
    }
    ~WindowClassNames() {
        for (const char* variable : ours_) unsetenv(variable);
    }
    WindowClassNames(const WindowClassNames&) = delete;
    WindowClassNames& operator=(const WindowClassNames&) = delete;

private:
    static constexpr const char* variables[] = {"SDL_VIDEO_X11_WMCLASS",
                                                "SDL_VIDEO_WAYLAND_WMCLASS"};
    std::vector<const char*> ours_;
};

}  // namespace

std::expected<void, common::TextError> run_window(const WindowOptions& options,
                                                  const WindowHooks& hooks) {
    const bool driver_chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    SDL_SetHint(SDL_HINT_APP_NAME, options.title.c_str());
    std::optional<WindowClassNames> class_names(std::in_place, options.title);

    Session session;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::unexpected(sdl_error("could not start SDL video"));
    session.sdl = true;
    const WakeOpen wakes;  // closed again before the session ends
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view driver_name = driver != nullptr ? driver : "";
    if (!driver_chosen && (driver_name == "offscreen" || driver_name == "dummy"))
        return std::unexpected(common::TextError(
            fmt::format("could not open the window: no display available (SDL video driver '{}')",
                        driver_name)));

    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // X11 windows are sized in pixels: the points are scaled here, and each frame is laid out in
    // points and drawn at the scale.
    const float scale = desktop_scale();
    session.window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         static_cast<int>(std::lround(options.width * scale)),
                         static_cast<int>(std::lround(options.height * scale)), flags);
    if (session.window == nullptr) return std::unexpected(sdl_error("could not create the window"));
    if (!options.icon_svg.empty()) {
        // A window without its icon still plays.
        if (auto icon = set_window_icon(session.window, options.icon_svg); !icon)
            SDL_LogWarn(SDL_LOG_CATEGORY_VIDEO, "%s", icon.error().message().c_str());
    }
    class_names.reset();
    session.renderer = SDL_CreateRenderer(session.window, -1,
                                          SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_ACCELERATED);
    if (session.renderer == nullptr) session.renderer = SDL_CreateRenderer(session.window, -1, 0);
    if (session.renderer == nullptr)
        return std::unexpected(sdl_error("could not create a renderer"));
    if (options.focused) {
        SDL_RaiseWindow(session.window);
        SDL_SetWindowInputFocus(session.window);
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);

    IMGUI_CHECKVERSION();
    session.context = ImGui::CreateContext();
    const std::string ini = ini_path(options.title);
    ImGuiIO& io = ImGui::GetIO();
    static std::string kept_ini;  // ImGui keeps the pointer
    kept_ini = ini;
    io.IniFilename = kept_ini.empty() ? nullptr : kept_ini.c_str();
    session.platform_backend = ImGui_ImplSDL2_InitForSDLRenderer(session.window);
    session.renderer_backend = ImGui_ImplSDLRenderer_Init(session.renderer);
    if (!session.platform_backend || !session.renderer_backend)
        return std::unexpected(common::TextError("could not start the GUI backends"));

    io.DisplayFramebufferScale = {scale, scale};
    if (hooks.create) hooks.create(session.context);
    // SDL's renderer samples ImGui's baked line texture unevenly: thin lines come out patchy.
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;

    using Clock = std::chrono::steady_clock;
    Clock::time_point repaint_at{};
    bool repaint_pending = false;
    int settling_frames = 2;  // the first frames lay out the window
    FrameInput input;
    bool running = true;
    // ImGui 1.86 sees keys as held or not at each frame: a key pressed and released between two
    // frames (fast typing, synthetic events) would never count as pressed. Its release is held
    // back until a frame has seen the key down.
    std::optional<SDL_Event> held_release;
    std::vector<SDL_Scancode> pressed_in_batch;
    while (running) {
        bool had_event = false;
        pressed_in_batch.clear();
        const auto handle = [&](SDL_Event& event) {
            had_event = true;
            ImGui_ImplSDL2_ProcessEvent(&event);
            // The backend reads the modifiers from SDL's state when the event is handled, which
            // is already past a whole quick press (Shift down, Right, Shift up in one batch): the
            // event's own modifiers are those held when the key went down.
            if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
                const Uint16 mod = event.key.keysym.mod;
                io.KeyShift = (mod & KMOD_SHIFT) != 0;
                io.KeyCtrl = (mod & KMOD_CTRL) != 0;
                io.KeyAlt = (mod & KMOD_ALT) != 0;
                io.KeySuper = (mod & KMOD_GUI) != 0;
            }
            switch (event.type) {
                case SDL_QUIT:
                    running = false;
                    break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE &&
                        event.window.windowID == SDL_GetWindowID(session.window))
                        running = false;
                    break;
                case SDL_DROPFILE:
                    if (event.drop.file != nullptr) {
                        input.dropped.emplace_back(event.drop.file);
                        SDL_free(event.drop.file);
                    }
                    break;
                default:
                    break;
            }
        };

        // False when the event must wait for the next frame.
        const auto take = [&](SDL_Event& event) {
            if (event.type == SDL_KEYUP &&
                std::ranges::find(pressed_in_batch, event.key.keysym.scancode) !=
                    pressed_in_batch.end()) {
                held_release = event;
                return false;
            }
            if (event.type == SDL_KEYDOWN) pressed_in_batch.push_back(event.key.keysym.scancode);
            handle(event);
            return true;
        };

        SDL_Event event;
        if (held_release) {
            SDL_Event release = *held_release;
            held_release.reset();
            take(release);
        } else if (settling_frames == 0) {
            // Nothing to draw until input arrives or a repaint falls due.
            int timeout = -1;
            if (repaint_pending) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    repaint_at - Clock::now());
                timeout =
                    static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
            }
            const bool got = timeout < 0 ? SDL_WaitEvent(&event) == 1
                                         : SDL_WaitEventTimeout(&event, timeout) == 1;
            if (got) take(event);
        }
        while (!held_release && SDL_PollEvent(&event)) take(event);
        if (!running) break;
        if (had_event) settling_frames = 2;
        const bool due = repaint_pending && Clock::now() >= repaint_at;
        if (!had_event && !due && settling_frames == 0) continue;
        if (settling_frames > 0) --settling_frames;

        ImGui_ImplSDLRenderer_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        if (scale != 1.0f) {
            int width = 0, height = 0;
            SDL_GetWindowSize(session.window, &width, &height);
            io.DisplaySize = {static_cast<float>(width) / scale,
                              static_cast<float>(height) / scale};
            io.DisplayFramebufferScale = {scale, scale};
            if (io.MousePos.x != -FLT_MAX)
                io.MousePos = {io.MousePos.x / scale, io.MousePos.y / scale};
        }
        ImGui::NewFrame();
        FrameOutput output;
        if (hooks.frame) output = hooks.frame(input);
        input.dropped.clear();
        ImGui::Render();
        if (hooks.refresh_fonts && hooks.refresh_fonts()) {
            // Drawn again at once with the new glyphs; this frame is never shown.
            ImGui_ImplSDLRenderer_DestroyFontsTexture();
            ImGui_ImplSDLRenderer_CreateFontsTexture();
            settling_frames = std::max(settling_frames, 1);
        } else {
            SDL_SetRenderDrawColor(session.renderer, 0, 0, 0, 255);
            SDL_RenderClear(session.renderer);
            ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
            SDL_RenderPresent(session.renderer);
        }

        repaint_pending = output.repaint_after.has_value();
        if (repaint_pending) repaint_at = Clock::now() + *output.repaint_after;
        if (output.raise) {
            SDL_RaiseWindow(session.window);
            SDL_SetWindowInputFocus(session.window);
        }
        if (output.close) running = false;
    }
    return {};
}

void wake_window() {
    // Any event ends the wait and counts as input: the next frame is drawn.
    std::lock_guard lock(wake_mutex);
    if (!wake_open) return;
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

}  // namespace platform::gui
