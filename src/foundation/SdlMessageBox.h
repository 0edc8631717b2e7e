// The message boxes of a run with a display: SDL boxes owned by the main window. The engine
// installs sdlMessageBoxPresenter at its start; programs that never open a display keep the
// logger's headless presenter and do not link SDL for it.
#pragma once

#include "foundation/Logger.h"

// True when a box can be seen: SDL video runs on a real driver, or, before SDL video is up, the
// SDL_VIDEODRIVER variable names no headless driver ("dummy", "offscreen") and DISPLAY or
// WAYLAND_DISPLAY is set.
bool messageBoxDisplayAvailable();

// Shows the box through SDL when a display is available (the main window leaves full screen while
// the box is up) and answers with the button pressed; without a display, when SDL cannot show it,
// or once the modal helpers have been ended (a quit signal: it closes a box that is up), the box
// takes its default button without writing its text again: the logger traced the text before
// showing the box, to standard error or to the debugger's console.
int sdlMessageBoxPresenter(const MessageBoxRequest& box);
