#pragma once
// Carrying out what the desktop's media controls ask, through the same App operations as the
// window's buttons, keys and sliders; a command the window would not allow at the moment (a
// disabled button, a bar that does not seek) does nothing.

#include "app/app.hpp"
#include "platform/mpris/command.hpp"

namespace app {

// What the window itself is asked to do.
struct WindowRequests {
    bool raise = false;
    bool close = false;
};

// Play: starts or resumes; playing goes on. Pause: pauses what plays. PlayPause: the play button.
// Stop: the stop button, when something is loaded. Next and Previous: their buttons, with at
// least two entries. Seek: moves by the offset within 0 and the length (the end of an entry moves
// on to the next one), SetPosition: goes to a place inside the length, of the loaded track only;
// both only where the progress bar seeks. Volume, rate (as the speed) and shuffle as their
// controls. Open: a new playlist of that file. Raise and Quit are the window's.
WindowRequests carry_out(App& app, const platform::mpris::Command& command);

}  // namespace app
