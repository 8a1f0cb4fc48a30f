#pragma once
// The question asked before unsaved changes would be lost: save them, discard them, or cancel.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace workbench {

enum class UnsavedChoice : std::uint8_t { Save = 0, Discard = 1, Cancel = 2 };

// The title of the question's window.
inline constexpr const char* unsaved_title = "Unsaved changes";

// Asks the question for one frame of `context` (which must be in a frame); call it every frame for
// as long as the question is open and act when a choice comes back. Keys of this frame answer
// first: Escape (whatever the modifiers) cancels, and with no modifier held S saves and D discards,
// a later key of that order winning. Then a fixed window centred on the screen shows `message`
// and the buttons "Cancel (Esc)", "Save (S)" and "Discard (D)"; a click wins over the keys.
std::optional<UnsavedChoice> confirm_unsaved(ImGuiContext* context, std::string_view message);

}  // namespace workbench
