#pragma once
// Indices into Dear ImGui's io.KeysDown of keys that ImGui 1.86 has no name for. The SDL backend
// files every key under its SDL scancode: where the key sits on the keyboard, whatever it types
// with the modifiers held or in the user's layout.

#include <SDL_scancode.h>

namespace platform::gui::key {

inline constexpr int left_bracket = SDL_SCANCODE_LEFTBRACKET;
inline constexpr int right_bracket = SDL_SCANCODE_RIGHTBRACKET;
inline constexpr int s = SDL_SCANCODE_S;
inline constexpr int d = SDL_SCANCODE_D;

}  // namespace platform::gui::key
