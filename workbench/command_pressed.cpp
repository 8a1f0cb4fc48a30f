/*
 * Tests one key and its modifiers against ImGui's input state for the frame.
 */
#include "workbench/command_pressed.hpp"

namespace workbench {

bool command_pressed(const ImGuiIO& input, int key, bool shift) {
    if (key < 0 || key >= IM_ARRAYSIZE(input.KeysDown)) return false;
    // ImGui sets the duration to exactly zero in the frame of the press and adds to it afterwards.
    const bool went_down = input.KeysDown[key] && input.KeysDownDuration[key] == 0.0f;
    const bool command = input.ConfigMacOSXBehaviors ? input.KeySuper : input.KeyCtrl;
    return went_down && command && input.KeyShift == shift && !input.KeyAlt;
}

}  // namespace workbench
