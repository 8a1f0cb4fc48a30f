#pragma once
// The transport keys pressed in one frame, and the modifiers held, independent of the toolkit.

namespace app {

struct KeyPresses {
    bool space = false;
    bool left = false, right = false;
    bool up = false, down = false;
    bool open_bracket = false, close_bracket = false;  // '[' and ']'
    bool shift = false;
    bool command = false;  // Ctrl
};

// Step multiplier of seeking and volume: 4 with Shift, else 0.2 with Ctrl, else 1.
inline float step_multiplier(const KeyPresses& keys) {
    return keys.shift ? 4.0f : keys.command ? 0.2f : 1.0f;
}

}  // namespace app
