#pragma once
// The default audio output device through SDL2, in the device's own format, rate and channel
// count. Serves as the sound system's device opener:
//     engine::system::SoundSystem sound(platform::sdl_audio::open_default_output,
//                                       platform::resample::converters());

#include <expected>
#include <memory>

#include "common/error.hpp"
#include "engine/system/output_device.hpp"

namespace platform::sdl_audio {

// Opens (paused) the default output device; it starts playing on `start`. The error text is
// SDL's reason.
std::expected<std::unique_ptr<engine::system::OutputDevice>, common::TextError>
open_default_output();

}  // namespace platform::sdl_audio
