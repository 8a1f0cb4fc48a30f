#include "workbench/is_active.hpp"

#include <cstdint>

namespace workbench {
namespace {

// The identity of the last clicked area lives with the GUI context, in memory that is never saved:
// the user data of a context hook that does nothing, found again by its owner key.
void keep_nothing(ImGuiContext*, ImGuiContextHook*) {}

ImGuiContextHook* stored_hook(ImGuiContext& context, ImGuiID key) {
    for (ImGuiContextHook& hook : context.Hooks)
        if (hook.Owner == key && hook.Type == ImGuiContextHookType_Shutdown) return &hook;
    return nullptr;
}

}  // namespace

bool is_active(const Area& area) {
    ImGuiContext& context = *ImGui::GetCurrentContext();
    static const ImGuiID key = ImHashStr("workbench::is_active");
    const ImGuiIO& io = ImGui::GetIO();

    const bool inside = area.full.Contains(io.MousePos);
    bool pressed = false;
    for (bool clicked : io.MouseClicked) pressed = pressed || clicked;

    ImGuiContextHook* hook = stored_hook(context, key);
    if (inside && pressed) {
        const auto value = reinterpret_cast<void*>(static_cast<std::uintptr_t>(area.id));
        if (hook != nullptr) {
            hook->UserData = value;
        } else {
            ImGuiContextHook fresh;
            fresh.Type = ImGuiContextHookType_Shutdown;
            fresh.Owner = key;
            fresh.Callback = keep_nothing;
            fresh.UserData = value;
            ImGui::AddContextHook(&context, &fresh);
            hook = stored_hook(context, key);
        }
    }
    if (hook != nullptr)
        return static_cast<ImGuiID>(reinterpret_cast<std::uintptr_t>(hook->UserData)) == area.id;
    return inside;
}

}  // namespace workbench
