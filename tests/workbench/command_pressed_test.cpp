/*
 * Checks when a keyboard shortcut counts as pressed. Each case fills an ImGuiIO by hand with one
 * key state and a set of modifiers, then asks about that key with or without Shift. No context or
 * frame is needed, since the function is given the input state directly.
 */
#include "workbench/command_pressed.hpp"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

namespace workbench {
namespace {

TEST(CommandPressed, NeedsTheKeyNewlyDownWithCommandExactShiftAndNoAlt) {
    // An SDL scancode is used directly as the index into ImGui's key arrays.
    constexpr int key = SDL_SCANCODE_S;
    enum class Key { Pressed, Held, Up };
    const struct {
        const char* what;
        Key state;
        bool ctrl, shift, alt, super, mac;
        bool want_shift;
        bool result;
    } cases[] = {
        {"Ctrl+S", Key::Pressed, true, false, false, false, false, false, true},
        {"S alone", Key::Pressed, false, false, false, false, false, false, false},
        {"Ctrl+Shift+S asked with Shift", Key::Pressed, true, true, false, false, false, true,
         true},
        {"Ctrl+Shift+S asked without", Key::Pressed, true, true, false, false, false, false, false},
        {"Ctrl+S asked with Shift", Key::Pressed, true, false, false, false, false, true, false},
        {"Ctrl+Alt+S", Key::Pressed, true, false, true, false, false, false, false},
        {"Ctrl+Shift+Alt+S asked with Shift", Key::Pressed, true, true, true, false, false, true,
         false},
        {"Ctrl with S held from before", Key::Held, true, false, false, false, false, false, false},
        {"Ctrl with S up", Key::Up, true, false, false, false, false, false, false},
        {"Super+S off macOS", Key::Pressed, false, false, false, true, false, false, false},
        {"Cmd+S on macOS", Key::Pressed, false, false, false, true, true, false, true},
        {"Ctrl+S on macOS", Key::Pressed, true, false, false, false, true, false, false},
        {"Cmd+Shift+S on macOS", Key::Pressed, false, true, false, true, true, true, true},
    };
    for (const auto& c : cases) {
        // A new object for each case, so no key or modifier carries over from the one before.
        ImGuiIO io;
        io.KeysDown[key] = c.state != Key::Up;
        // ImGui counts how long a key has been down: 0 in the frame it goes down, more while it is
        // held, and negative while it is up. This is what separates Pressed from Held, as KeysDown
        // is true for both.
        io.KeysDownDuration[key] = c.state == Key::Pressed ? 0.0f
                                   : c.state == Key::Held  ? 0.4f
                                                           : -1.0f;
        io.KeyCtrl = c.ctrl;
        io.KeyShift = c.shift;
        io.KeyAlt = c.alt;
        io.KeySuper = c.super;
        // This flag decides which modifier is the command key: Super when it is set, Ctrl
        // otherwise. The other one alone must not count.
        io.ConfigMacOSXBehaviors = c.mac;
        EXPECT_EQ(command_pressed(io, key, c.want_shift), c.result) << c.what;
        // Another key is not this one.
        EXPECT_FALSE(command_pressed(io, SDL_SCANCODE_D, c.want_shift)) << c.what;
    }
    ImGuiIO io;
    io.KeyCtrl = true;
    // Key codes outside the arrays must give false rather than be used as an index: -1 lies before
    // the first entry, and 512 is one past the last index, 511.
    EXPECT_FALSE(command_pressed(io, -1, false));
    EXPECT_FALSE(command_pressed(io, 512, false));
}

}  // namespace
}  // namespace workbench
