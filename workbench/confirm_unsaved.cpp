/*
 * Asks a three-way question in an ImGui window, one frame per call, and keeps no state of its own
 * between calls. The given context is made current first, then the keys are read, then the window
 * is drawn; both keys and buttons write to one `choice` variable, so the last writer decides. The
 * caller's context returns on leaving.
 */
#include "workbench/confirm_unsaved.hpp"

#include <imgui_internal.h>

#include "platform/gui/keys.hpp"
#include "workbench/dress.hpp"

namespace workbench {
namespace {

// Lies outside the enum's values 0 to 2, so it can't be mistaken for an answer.
constexpr std::uint8_t no_choice = 255;

bool pressed_now(int key) {
    // `GetKeyIndex` gives -1 for a key the backend has not mapped, and ImGui must not be asked
    // about that index. Passing false turns key repeat off.
    return key >= 0 && ImGui::IsKeyPressed(key, false);
}

std::uint8_t key_choice() {
    const ImGuiIO& io = ImGui::GetIO();
    std::uint8_t choice = no_choice;
    if (pressed_now(ImGui::GetKeyIndex(ImGuiKey_Escape)))
        choice = static_cast<std::uint8_t>(UnsavedChoice::Cancel);
    // Keeps shortcuts such as Ctrl+S from answering the question.
    const bool bare = !io.KeyAlt && !io.KeyCtrl && !io.KeyShift && !io.KeySuper;
    if (bare && pressed_now(platform::gui::key::s))
        choice = static_cast<std::uint8_t>(UnsavedChoice::Save);
    if (bare && pressed_now(platform::gui::key::d))
        choice = static_cast<std::uint8_t>(UnsavedChoice::Discard);
    return choice;
}

// Keeps `context` current for the duration of a call.
class CurrentContext {
public:
    explicit CurrentContext(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~CurrentContext() { ImGui::SetCurrentContext(previous_); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    ImGuiContext* previous_;
};

}  // namespace

std::optional<UnsavedChoice> confirm_unsaved(ImGuiContext* context, std::string_view message) {
    // Has to come before `key_choice`, which reads the input of whichever context is current.
    const CurrentContext current(context);
    std::uint8_t choice = key_choice();

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The pivot of one half puts the window's middle, not its corner, on the centre, whatever size
    // the message gives it.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin(unsaved_title, nullptr, flags)) {
        // A question left behind other windows could not be answered by the pointer.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImGui::TextUnformatted(message.data(), message.data() + message.size());
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4.0f);
        // A width of 0 lets each button fit its label.
        const ImVec2 size{0, accent::interaction_height()};
        const auto button = [&](const char* label, UnsavedChoice answer) {
            if (ImGui::Button(label, size)) choice = static_cast<std::uint8_t>(answer);
        };
        button("Cancel (Esc)", UnsavedChoice::Cancel);
        ImGui::SameLine();
        button("Save (S)", UnsavedChoice::Save);
        ImGui::SameLine();
        button("Discard (D)", UnsavedChoice::Discard);
    }
    // ImGui requires `End` after `Begin` even when `Begin` returned false.
    ImGui::End();

    if (choice == no_choice) return std::nullopt;
    return static_cast<UnsavedChoice>(choice);
}

}  // namespace workbench
