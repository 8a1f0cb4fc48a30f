#pragma once
// Keyboard shortcuts: a key together with the command modifier.

#include <imgui.h>

namespace workbench {

// True when `key` (an index into io.KeysDown) went down in this frame while the command modifier
// (Ctrl; Cmd with ImGui's macOS behaviours) is held, Shift is held exactly when `shift` is true,
// and Alt is not held. Keys held down from earlier frames or repeating do not count.
bool command_pressed(const ImGuiIO& input, int key, bool shift);

}  // namespace workbench
